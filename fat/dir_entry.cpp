// The directory-entry check, the long-name slot test and the dotted name.
#include "fat/dir_entry.h"

#include <array>
#include <chrono>
#include <cstring>
#include <iterator>

#include "core/byte_order.h"

namespace {

constexpr uint8_t kSpace = 0x20;
constexpr unsigned kBsSectorBytesForDirectory = 512;

// InvalidNameChars as a table by byte value, for the search of the whole list.
constexpr std::array<bool, 256> kInvalidNameByte = [] {
    std::array<bool, 256> table{};
    for (uint8_t listed : InvalidNameChars) {
        if (listed == kNameCharsEnd) break;
        table[listed] = true;
    }
    return table;
}();

// True when `c` is in InvalidNameChars before the byte `end` (or the list's
// own end).
bool InInvalidList(uint8_t c, uint8_t end) {
    if (end == kNameCharsEnd) return kInvalidNameByte[c];
    for (uint8_t listed : InvalidNameChars) {
        if (listed == end || listed == kNameCharsEnd) return false;
        if (listed == c) return true;
    }
    return false;
}

bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// Bad bytes, a leading space, and lower case; the first finding ends it.
uint32_t NameCharFindings(const uint8_t* e, uint8_t nameListEnd) {
    if (e[kDeName] == kSpace) return EntryBadNameChar;
    for (unsigned i = 0; i < kDeNameSize; ++i) {
        uint8_t c = e[kDeName + i];
        if (InInvalidList(c, nameListEnd)) return EntryBadNameChar;
        if (IsLower(c)) return EntryLowerCase;
        if (c >= 0x80 && c != kDeDeleted) return EntryBadNameChar;
    }
    for (unsigned i = 0; i < kDeExtSize; ++i) {
        uint8_t c = e[kDeExt + i];
        if (InInvalidList(c, kNameCharsEnd)) return EntryBadNameChar;
        if (c >= 0x80) return EntryBadNameChar;
        if (IsLower(c)) return EntryLowerCase;
    }
    return 0;
}

// A space at positions 1.. of a field followed later by a non-space.
bool HasEmbeddedSpace(const uint8_t* field, unsigned size) {
    unsigned first = 0;
    for (unsigned i = 1; i < size; ++i) {
        if (field[i] == kSpace) {
            first = i;
            break;
        }
    }
    if (first == 0) return false;
    for (unsigned i = first + 1; i < size; ++i) {
        if (field[i] != kSpace) return true;
    }
    return false;
}

uint32_t DateFindings(uint16_t date) {
    unsigned day = date & 0x1F;
    unsigned month = (date >> 5) & 0x0F;
    unsigned year = 1980 + ((date >> 9) & 0x7F);
    uint32_t f = 0;
    if (day == 0) f |= EntryDayZero;
    if (month == 0) return f | EntryMonthZero;
    if (month > 12) f |= EntryMonthTooLarge;
    for (uint16_t m : ThirtyDayMonths) {
        if (month == m && day > 30) f |= EntryDayPastMonthEnd;
    }
    if (month == 2 && day > 29) f |= EntryDayPastMonthEnd;
    if (int(year) > CurrentYear()) f |= EntryDateInFuture;
    return f;
}

uint32_t TimeFindings(uint16_t time) {
    unsigned hours = (time >> 11) & 0x1F;
    unsigned minutes = (time >> 5) & 0x3F;
    unsigned twoSeconds = time & 0x1F;
    uint32_t f = 0;
    if (twoSeconds > 30) f |= EntrySecondsTooLarge;
    if (minutes > 59) f |= EntryMinutesTooLarge;
    if (hours > 23) f |= EntryHoursTooLarge;
    return f;
}

// Every rule but the first cluster's source: `clusterBelow2` says whether
// the family's first cluster counts as below 2.
int CheckEntry(const uint8_t* e, uint32_t& findings, uint8_t nameListEnd, bool clusterBelow2) {
    if (IsLongNameSlot(e)) return 0;
    uint8_t attr = e[kDeAttr];
    bool label = (attr & kAttrVolume) != 0;
    uint32_t size = Get32(e, kDeSize);

    findings |= NameCharFindings(e, nameListEnd);
    if (!label && (HasEmbeddedSpace(e + kDeName, kDeNameSize) || HasEmbeddedSpace(e + kDeExt, kDeExtSize))) {
        findings |= EntryBadNameChar;
    }
    findings |= DateFindings(Get16(e, kDeDate));
    findings |= TimeFindings(Get16(e, kDeTime));
    if (clusterBelow2 && !label && size > 0) findings |= EntryNoFirstCluster;
    if ((attr & (kAttrVolume | kAttrDirectory)) != 0 && size > 0) findings |= EntrySizeOnLabelOrDir;
    if ((size & 0x80000000u) != 0) findings |= EntrySizeTooLarge;
    return 0;
}

// Bytes of a space-padded field up to its first space (or a zero byte).
unsigned FieldLength(const uint8_t* field, unsigned size) {
    unsigned n = 0;
    while (n < size && field[n] != kSpace && field[n] != 0) ++n;
    return n;
}

// A day and month that can exist (the date word 0, as written by tools that
// keep no dates, passes) and a time of day that can.
bool PossibleStamp(uint16_t date, uint16_t time) {
    constexpr uint32_t kImpossible = EntryDayZero | EntryMonthZero | EntryMonthTooLarge | EntryDayPastMonthEnd |
                                     EntrySecondsTooLarge | EntryMinutesTooLarge | EntryHoursTooLarge;
    const uint32_t f = (date == 0 ? 0 : DateFindings(date)) | TimeFindings(time);
    return (f & kImpossible) == 0;
}

bool IsDotEntry(const uint8_t* e) { return e[kDeName] == kDeDot; }

}  // namespace

int CurrentYear() {
    // Read once per run: every entry of a scan is judged against the same year.
    static const int year = [] {
        const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
        return int(std::chrono::year_month_day{days}.year());
    }();
    return year;
}

bool IsUnreadableEntry(const uint8_t* e) {
    if (e[kDeName] == kSpace) return true;
    for (unsigned i = 0; i < kDeNameSize + kDeExtSize; ++i)
        if (InInvalidList(e[kDeName + i], kNameCharsEnd)) return true;
    return !PossibleStamp(Get16(e, kDeDate), Get16(e, kDeTime));
}

EntryUse ClassifyEntry(const uint8_t* e, uint32_t firstCluster, uint32_t lastCluster) {
    const uint8_t first = e[kDeName];
    if (first == kDeEndOfDirectory) return EntryUse::End;
    if (first == kDeDeleted || IsLongNameSlot(e)) return EntryUse::Skip;
    if ((e[kDeAttr] & kAttrVolume) || IsDotEntry(e)) return EntryUse::Skip;
    if (IsUnreadableEntry(e)) return EntryUse::Skip;
    const bool inVolume = firstCluster >= 2 && firstCluster <= lastCluster;
    if (e[kDeAttr] & kAttrDirectory) return inVolume ? EntryUse::Directory : EntryUse::Skip;
    if (inVolume || (firstCluster == 0 && Get32(e, kDeSize) == 0)) return EntryUse::File;
    return EntryUse::Skip;
}

bool ReadsAsDirectory(const uint8_t* sector) {
    if (IsDotEntry(sector) && (sector[kDeAttr] & kAttrDirectory)) return true;
    // The first regular entry decides: one damaged entry further on does not
    // cost the directory its other files.
    for (unsigned i = 0; i < kBsSectorBytesForDirectory / kDirEntrySize; ++i) {
        const uint8_t* e = sector + i * kDirEntrySize;
        if (e[kDeName] == kDeEndOfDirectory) return true;
        if (e[kDeName] == kDeDeleted || IsLongNameSlot(e)) continue;
        // A ".." after a deleted "." still opens a directory.
        if (IsDotEntry(e) && (e[kDeAttr] & kAttrDirectory)) return true;
        return !IsUnreadableEntry(e);
    }
    return true;
}

uint32_t GetFirstCluster32(const uint8_t* entry) {
    return uint32_t(Get16(entry, kDeStartHi)) * 65536u + Get16(entry, kDeStart);
}

void SetFirstCluster32(uint8_t* entry, uint32_t cluster) {
    Put16(entry, kDeStartHi, static_cast<uint16_t>(cluster >> 16));
    Put16(entry, kDeStart, static_cast<uint16_t>(cluster & 0xFFFFu));
}

bool IsLongNameSlot(const uint8_t* entry) {
    // A first byte of 0 ends the directory whatever follows it: DOS stops there.
    return entry[kDeName] != kDeEndOfDirectory && entry[kDeAttr] == kAttrLongName && Get16(entry, kDeStart) == 0;
}

int CheckDirEntry32(const uint8_t* entry, uint32_t& findings, uint8_t nameListEnd) {
    // The first cluster from both words, compared as a signed number.
    const uint32_t cluster = GetFirstCluster32(entry);
    return CheckEntry(entry, findings, nameListEnd, static_cast<int32_t>(cluster) < 2);
}

int CheckDirEntry16(const uint8_t* entry, uint32_t& findings, uint8_t nameListEnd) {
    return CheckEntry(entry, findings, nameListEnd, Get16(entry, kDeStart) < 2);
}

void FormatEntryName(const uint8_t* entry, char* out) {
    std::memset(out, 0, kEntryNameBufferSize);
    unsigned nameLen = FieldLength(entry + kDeName, kDeNameSize);
    unsigned extLen = FieldLength(entry + kDeExt, kDeExtSize);
    std::memcpy(out, entry + kDeName, nameLen);
    if (extLen > 0) {
        out[nameLen] = '.';
        std::memcpy(out + nameLen + 1, entry + kDeExt, extLen);
    }
}

uint8_t LongNameChecksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (unsigned i = 0; i < kDeNameSize + kDeExtSize; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}
