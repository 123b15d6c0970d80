// The entry check every directory scan applies before it follows an entry:
// the 8.3 name rules, the write stamp and the first cluster against the
// size, collected as findings bits; also the long-name slot test and the
// dotted form of an entry's name.
//
// An entry (a DirEntry) is the 32 bytes laid out in dir_entry_layout.h; the
// functions take a pointer to its first byte.
#pragma once
#include <array>
#include <cstdint>

#include "core/dir_entry_layout.h"

// Entry findings. A scan takes an entry only when the word stays 0.
constexpr uint32_t EntryNoFirstCluster = 1u << 0;      // cluster below 2, not a label, size above 0
constexpr uint32_t EntrySizeOnLabelOrDir = 1u << 1;    // a label or a directory with a size
constexpr uint32_t EntrySizeTooLarge = 1u << 2;        // size of 2^31 bytes or more
constexpr uint32_t EntryBadNameChar = 1u << 3;         // bad byte, leading or embedded space
constexpr uint32_t EntryLowerCase = 1u << 4;           // a letter a-z in the name or extension
constexpr uint32_t EntryDayZero = 1u << 5;
constexpr uint32_t EntryMonthZero = 1u << 6;
constexpr uint32_t EntryMonthTooLarge = 1u << 7;
constexpr uint32_t EntryDayPastMonthEnd = 1u << 8;     // 31 in a 30-day month, above 29 in February
constexpr uint32_t EntryDateInFuture = 1u << 9;      // a year after the machine's current year
constexpr uint32_t EntrySecondsTooLarge = 1u << 10;    // 2-second field of 31
constexpr uint32_t EntryMinutesTooLarge = 1u << 11;
constexpr uint32_t EntryHoursTooLarge = 1u << 12;

// Bytes that may not appear in a name or extension, ended by
// kNameCharsEnd. 0x05 (standing for a first byte 0xE5) and the space are
// not in it: spaces are judged by their position.
constexpr uint8_t kNameCharsEnd = 0xFF;
inline constexpr uint8_t InvalidNameChars[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
    0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
    0x1B, 0x1C, 0x1D, 0x1E, 0x1F, '"',  '*',  '+',  ',',  '/',  ':',  ';',  '<',
    '=',  '>',  '?',  '[',  '\\', ']',  '|',  0x7F, '.',  kNameCharsEnd};

// Months that end on day 30.
inline constexpr std::array<uint16_t, 4> ThirtyDayMonths = {4, 6, 9, 11};

// Size of the output buffer FormatEntryName fills.
constexpr unsigned kEntryNameBufferSize = 15;

// True when the attribute byte is exactly 0x0F and the word at 26 is 0.
bool IsLongNameSlot(const uint8_t* entry);

// The first cluster of a FAT32 entry, from its high and low words.
uint32_t GetFirstCluster32(const uint8_t* entry);
void SetFirstCluster32(uint8_t* entry, uint32_t cluster);

// The entry check of FAT32 drives (first cluster from both words, signed)
// and of FAT12/FAT16 drives (the word at 26). Each ORs its findings into
// `findings`; `nameListEnd` ends the search of InvalidNameChars for the
// name part (callers pass kNameCharsEnd: the whole list). Both return 0.
int CheckDirEntry32(const uint8_t* entry, uint32_t& findings, uint8_t nameListEnd = kNameCharsEnd);
int CheckDirEntry16(const uint8_t* entry, uint32_t& findings, uint8_t nameListEnd = kNameCharsEnd);

// The year of the machine's clock (bit 9 judges dates against it).
int CurrentYear();

// What a directory walk does with an entry that is structurally usable or
// not. Every walk of the tree (the relational tables of START, the STEP 2
// rebuild) follows what this says; the findings above stay for the
// lost-cluster search and as findings. `lastCluster` is the volume's last
// cluster number (its data cluster count + 1).
enum class EntryUse : uint8_t {
    End,        // first byte 0: no entry here or after it in this cluster
    Skip,       // deleted, long-name slot, label, dot entry, or not usable
    File,
    Directory,
};
EntryUse ClassifyEntry(const uint8_t* entry, uint32_t firstCluster, uint32_t lastCluster);
// True when the name holds a control byte or forbidden punctuation, begins
// with a space, or the write stamp is impossible (a date word of 0 passes).
// Code-page bytes, lower case and embedded spaces pass.
bool IsUnreadableEntry(const uint8_t* entry);
// True when the first sector of a cluster reads as the start of a
// directory: it opens with the "." entry, or its first entry that is not
// deleted or a long-name slot is a dot entry, an end mark or a readable
// entry.
bool ReadsAsDirectory(const uint8_t* sector);

// The checksum of an 8.3 name (11 bytes) that its long-name slots carry.
uint8_t LongNameChecksum(const uint8_t* name);
// Writes "NAME.EXT", or "NAME" when the extension is blank, into `out`
// (at least kEntryNameBufferSize bytes, all of which are cleared first).
void FormatEntryName(const uint8_t* entry, char* out);
