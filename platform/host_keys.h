// BIOS key codes (scan code << 8 | character) of the US keyboard layout, for
// the window's key events and the event script's `key` command.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// The code of a printable character as typed (letters, digits and
// punctuation, with or without Shift), or 0 when no key types it.
uint16_t BiosCodeForChar(char c);
// The code typed by the key whose unshifted character is `base`, with Shift
// held or not (Shift+1 types '!'), or 0.
uint16_t BiosCodeForKey(char base, bool shift);

// Named keys: Esc, Enter, Up, Down, Left, Right, F1-F10, Space, Tab,
// Backspace, Home, End, PgUp, PgDn, Insert, Delete (case-insensitive).
uint16_t BiosCodeForName(const std::string& name);

// A script's key: a single character as itself, a name, or a raw code
// 0x0000-0xFFFF. False when it is none of these.
bool ParseKey(const std::string& text, uint16_t& code);

}  // namespace host
