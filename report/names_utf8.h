// Names as the report prints them: in UTF-8, from the code page 437 bytes
// of an 8.3 name or the UTF-16 of a long name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Bytes 32-126 as they are, 128-255 as their code page 437 characters; the
// backslash and the control bytes as \xNN.
std::string Cp437ToUtf8(std::span<const uint8_t> bytes);

// UTF-16 code units to UTF-8: a pair of surrogates gives one character, a
// lone surrogate gives U+FFFD.
std::string Utf16ToUtf8(std::span<const uint16_t> units);

// Appends one code point in UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);
