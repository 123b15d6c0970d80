// The US keyboard as the BIOS reports it: scan code and character of each
// key, unshifted and shifted, and the codes of the named keys.
#include "platform/host_keys.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace host {
namespace {

// Turns characters, key names and script text into BIOS key codes by linear search of two constant
// tables. ParseKey is the widest way in: it hands a single character to BiosCodeForChar, reads 0x
// text as a raw number itself and gives the rest to BiosCodeForName. The lookups keep no state and
// return 0 when nothing matches, so no table entry may have the code 0.
struct PrintableKey {
    uint8_t scan;
    char plain;
    char shifted;
};

// Space has no entry here; both character lookups answer it before they search. Each character
// appears once, so the first match is the only one.
constexpr std::array<PrintableKey, 47> kPrintable = {{
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},
}};

struct NamedKey {
    std::string_view name;
    uint16_t code;
};

// Names must be stored in lower case, because the lookup lowers only the text it is given.
constexpr std::array<NamedKey, 26> kNamed = {{
    {"esc", 0x011B},    {"enter", 0x1C0D},  {"up", 0x4800},     {"down", 0x5000},   {"left", 0x4B00},
    {"right", 0x4D00},  {"space", 0x3920},  {"tab", 0x0F09},    {"backspace", 0x0E08},
    {"f1", 0x3B00},     {"f2", 0x3C00},     {"f3", 0x3D00},     {"f4", 0x3E00},     {"f5", 0x3F00},
    {"f6", 0x4000},     {"f7", 0x4100},     {"f8", 0x4200},     {"f9", 0x4300},     {"f10", 0x4400},
    {"home", 0x4700},   {"end", 0x4F00},    {"pgup", 0x4900},   {"pgdn", 0x5100},   {"insert", 0x5200},
    {"delete", 0x5300}, {"escape", 0x011B},
}};

// The cast to uint8_t keeps a negative char from spreading its sign bits over the scan code. Scan
// 0x1E with 'a' (0x61) gives 0x1E61.
uint16_t Code(uint8_t scan, char c) { return uint16_t(scan << 8 | uint8_t(c)); }

}  // namespace

uint16_t BiosCodeForChar(char c) {
    if (c == ' ') return 0x3920;
    for (const PrintableKey& k : kPrintable) {
        if (k.plain == c) return Code(k.scan, k.plain);
        if (k.shifted == c) return Code(k.scan, k.shifted);
    }
    return 0;
}

uint16_t BiosCodeForKey(char base, bool shift) {
    if (base == ' ') return 0x3920;
    for (const PrintableKey& k : kPrintable)
        if (k.plain == base) return Code(k.scan, shift ? k.shifted : k.plain);
    return 0;
}

uint16_t BiosCodeForName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : kNamed)
        if (k.name == lower) return k.code;
    return 0;
}

bool ParseKey(const std::string& text, uint16_t& code) {
    if (text.size() == 1) {
        code = BiosCodeForChar(text[0]);
        return code != 0;
    }
    // A bare "0x" is too short for this branch and is looked up as a name.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Six characters are the prefix and four hex digits, so the value below always fits 16
        // bits.
        if (text.size() > 6) return false;
        for (size_t i = 2; i < text.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        code = uint16_t(std::strtoul(text.c_str() + 2, nullptr, 16));
        // A raw code of 0 is accepted here, unlike the 0 of a failed lookup.
        return true;
    }
    code = BiosCodeForName(text);
    return code != 0;
}

}  // namespace host
