// Scanning and expansion of message-text placeholders.
#include "messages/placeholders.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// None marks a letter that is no placeholder, and the scan and the expansion both drop such a
// pair. That includes "%%", which therefore prints nothing.
ArgKind KindOf(char letter) {
    switch (letter) {
    case 'c': return ArgKind::Char;
    case 'd': return ArgKind::Int16;
    case 'u':
    case 'x':
    case 'X': return ArgKind::UInt16;
    case 'l': return ArgKind::Int32;
    case 's': return ArgKind::String;
    case 'f': return ArgKind::Double;
    default: return ArgKind::None;
    }
}

const char* Spelling(char letter) {
    switch (letter) {
    case 'c': return "%c";
    case 'd': return "%d";
    case 'u': return "%u";
    case 'x': return "%x";
    case 'X': return "%X";
    case 'l': return "%ld";
    case 's': return "%s";
    case 'f': return "%f";
    default: return "%?";
    }
}

const char* KindWord(ArgKind kind) {
    switch (kind) {
    case ArgKind::Char: return "Char";
    case ArgKind::Int16: return "Int16";
    case ArgKind::UInt16: return "UInt16";
    case ArgKind::Int32: return "Int32";
    case ArgKind::String: return "String";
    case ArgKind::Double: return "Double";
    case ArgKind::None: break;
    }
    return "None";
}

// Rounds to single precision; values beyond its range become infinite, as
// the hardware conversion gives them.
float ToFloat(double d) {
    // Converting a double outside float's range is undefined in C++, so the range is tested before
    // the cast. A NaN fails both comparisons and reaches the cast.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Prints one argument for its placeholder into `buf` (at least 64 bytes);
// strings are not copied here. Returns the text to append.
const char* Print(char letter, const MsgArg& arg, char* buf, size_t size) {
    switch (letter) {
    case 'c':
        buf[0] = static_cast<char>(arg.i & 0xFF);
        buf[1] = 0;  // a NUL character prints nothing
        return buf;
    // Only the low 16 bits count: a stored 40000 prints as -25536 here, and a stored -1 prints as
    // 65535 under %u and ffff under %x.
    case 'd': std::snprintf(buf, size, "%d", static_cast<int>(static_cast<int16_t>(arg.i))); return buf;
    case 'u': std::snprintf(buf, size, "%u", static_cast<unsigned>(static_cast<uint16_t>(arg.i))); return buf;
    case 'x': std::snprintf(buf, size, "%x", static_cast<unsigned>(static_cast<uint16_t>(arg.i))); return buf;
    case 'X': std::snprintf(buf, size, "%X", static_cast<unsigned>(static_cast<uint16_t>(arg.i))); return buf;
    case 'l': std::snprintf(buf, size, "%ld", static_cast<long>(arg.i)); return buf;
    // Going through float also bounds the length: the largest float has 39 digits before the
    // point, so the text fits the 64-byte buffer.
    case 'f': std::snprintf(buf, size, "%2.2f", static_cast<double>(ToFloat(arg.d))); return buf;
    // Returns the caller's own string, so its length is not bound by buf.
    case 's': return arg.s ? arg.s : "";
    default: buf[0] = 0; return buf;
    }
}

}  // namespace

// Hex accepts both 16-bit kinds; other letters need their exact kind. The None test keeps an
// unknown letter from matching an argument of kind None.
bool ArgFits(char letter, ArgKind kind) {
    if (letter == 'x' || letter == 'X') return kind == ArgKind::UInt16 || kind == ArgKind::Int16;
    ArgKind wanted = KindOf(letter);
    return wanted != ArgKind::None && wanted == kind;
}

// Walks the text by the same rules as ExpandText, so the order of the list is the order in which
// arguments are used. Change both together.
PlaceholderScan ScanPlaceholders(std::string_view text) {
    PlaceholderScan scan;
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        if (text[i] != '%') continue;
        size_t at = i;
        if (i + 1 >= text.size() || text[i + 1] == 0) {
            scan.finalPercent = true;
            break;
        }
        char letter = text[++i];
        ArgKind kind = KindOf(letter);
        if (kind == ArgKind::None) {
            // The letter is already consumed, so the scan resumes after the pair; the position
            // kept is that of the percent sign.
            scan.dropped.push_back(at);
            continue;
        }
        scan.list.push_back({letter, kind, at});
        // %l skips the letter after it, whatever it is (but never the end).
        if (letter == 'l' && i + 1 < text.size() && text[i + 1] != 0) ++i;
    }
    return scan;
}

// Writes at most capacity bytes including the terminator, cuts longer results without reporting
// it, and returns the length written. A null problems list only silences the reports.
size_t ExpandText(const char* raw, std::span<const MsgArg> args, char* out, size_t capacity,
                  std::vector<std::string>* problems) {
    if (capacity == 0) return 0;
    size_t len = 0;
    const size_t limit = capacity - 1;
    auto append = [&](const char* s) {
        while (*s && len < limit) out[len++] = *s++;
    };
    size_t next = 0;  // next argument
    int placeholder = 0;
    for (const char* p = raw; *p; ++p) {
        if (*p != '%') {
            if (len < limit) out[len++] = *p;
            continue;
        }
        if (p[1] == 0) break;  // a final % is dropped
        char letter = *++p;
        if (KindOf(letter) == ArgKind::None) continue;  // unknown pair: nothing
        // Takes the second letter of %ld as part of the placeholder; without this the d would be
        // printed after the number.
        if (letter == 'l' && p[1] != 0) ++p;
        // Counted before the argument is looked at, so reports number placeholders from 1 as they
        // stand in the text, unknown pairs left out.
        ++placeholder;
        if (next >= args.size()) {
            if (problems)
                problems->push_back("placeholder " + std::to_string(placeholder) + " (" + Spelling(letter) +
                                    ") has no argument");
            continue;
        }
        // The argument is used up even if its kind is wrong, which keeps later ones in step: "%d
        // %s" given two strings prints nothing for %d and the second string for %s.
        const MsgArg& arg = args[next++];
        if (!ArgFits(letter, arg.kind)) {
            if (problems)
                problems->push_back("placeholder " + std::to_string(placeholder) + " (" + Spelling(letter) +
                                    ") was given a " + KindWord(arg.kind) + " argument");
            continue;
        }
        char buf[64];
        // The returned text may lie in buf, so it is copied out before buf goes out of scope.
        append(Print(letter, arg, buf, sizeof buf));
    }
    out[len] = 0;
    // Only leftover arguments are reported here; missing ones were reported at their placeholders.
    if (next < args.size() && problems)
        problems->push_back(std::to_string(args.size()) + " arguments given, the text takes " +
                            std::to_string(placeholder));
    return len;
}

// Picks the letter from the argument's kind, so no mismatch can arise; UInt16 comes out in
// decimal. The result is copied into a std::string before buf is gone.
std::string FormatArg(const MsgArg& arg) {
    char buf[64];
    switch (arg.kind) {
    case ArgKind::Char: return Print('c', arg, buf, sizeof buf);
    case ArgKind::Int16: return Print('d', arg, buf, sizeof buf);
    case ArgKind::UInt16: return Print('u', arg, buf, sizeof buf);
    case ArgKind::Int32: return Print('l', arg, buf, sizeof buf);
    case ArgKind::String: return arg.s ? arg.s : "";
    case ArgKind::Double: return Print('f', arg, buf, sizeof buf);
    case ArgKind::None: break;
    }
    return "";
}
