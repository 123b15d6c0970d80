// Placeholders of the message texts: scanning a text for them, and expanding
// it with the caller's typed arguments.
//
//   %c  Char, its low byte         %d  Int16        %u  UInt16
//   %x  %X  a 16-bit value         %ld Int32 (the letter after l is skipped)
//   %s  String                     %f  Double, rounded to float, as %2.2f
//
// A % followed by anything else prints nothing and both characters are
// dropped; a % at the very end is dropped and ends the text.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_args.h"

struct Placeholder {
    char letter;     // c d u x X l s f
    ArgKind kind;    // the argument kind it takes
    size_t position; // offset of the % in the text
};

struct PlaceholderScan {
    std::vector<Placeholder> list;
    std::vector<size_t> dropped;  // offsets of % pairs that print nothing
    bool finalPercent = false;    // the text ends in a lone %
};

// Scans the text up to its end or first NUL.
PlaceholderScan ScanPlaceholders(std::string_view text);

// True when an argument of `kind` may fill the placeholder `letter`.
bool ArgFits(char letter, ArgKind kind);

// Expands `raw` (NUL-terminated) into `out`, which holds `capacity` bytes
// including the terminating NUL; the result is cut at capacity - 1
// characters. Placeholders take the arguments strictly in order. A missing
// argument, or one of the wrong kind, prints nothing and is described in
// `problems` (when given), as are arguments left over at the end.
// Returns the length of the expanded text.
size_t ExpandText(const char* raw, std::span<const MsgArg> args, char* out, size_t capacity,
                  std::vector<std::string>* problems);

// One argument printed as its placeholder would print it (used by the
// text-mode fallback of the message routine).
std::string FormatArg(const MsgArg& arg);
