// Names and stamps of the entries the rebuild adds for chains it keeps.
#include "directory/found_entries.h"

#include <chrono>
#include <cstring>

#include "core/byte_order.h"
#include "core/dir_entry_layout.h"

namespace {

// Builds 32-byte directory entries in the caller's buffers and reads folder numbers back out of
// names. MakeKeptEntry is the common path: it clears the entry, copies the name and has Stamp fill
// in the times; MakeDotEntries goes through it twice. FoundFolderName and FoundFolderNumber share
// this space-padded stem, so a name written by the first is recognised by the second.
constexpr uint8_t kFoundStem[] = {'F', 'O', 'U', 'N', 'D', ' ', ' ', ' '};

// Today's date and time as an entry stores them (the machine's clock).
void Stamp(uint8_t* entry) {
    // system_clock counts in UTC, and no time zone shift is applied.
    const auto now = std::chrono::system_clock::now();
    const auto days = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day ymd{days};
    const std::chrono::hh_mm_ss<std::chrono::seconds> t{std::chrono::floor<std::chrono::seconds>(now - days)};
    const int year = int(ymd.year());
    // Packed years count from 1980, so an earlier clock gives 1 January 1980 but keeps its time of
    // day.
    const uint16_t date = year < 1980 ? PackDirDate(1980, 1, 1)
                                      : PackDirDate(unsigned(year), unsigned(ymd.month()), unsigned(ymd.day()));
    const uint16_t time = PackDirTime(unsigned(t.hours().count()), unsigned(t.minutes().count()),
                                      unsigned(t.seconds().count()));
    Put16(entry, kDeCtime, time);
    Put16(entry, kDeCdate, date);
    Put16(entry, kDeAdate, date);
    Put16(entry, kDeTime, time);
    Put16(entry, kDeDate, date);
}

}  // namespace

void NumberedEntryName(uint8_t* name11, const char* stem, unsigned number, unsigned digits, const char* ext) {
    std::memset(name11, ' ', kDeNameSize + kDeExtSize);
    unsigned at = 0;
    for (; stem[at] != '\0' && at < kDeNameSize; ++at) name11[at] = uint8_t(stem[at]);
    // Fills from the last digit back: 12 in four digits gives 0012, while 12345 keeps only 2345.
    for (unsigned d = digits; d > 0 && at + d - 1 < kDeNameSize + kDeExtSize; --d, number /= 10)
        name11[at + d - 1] = uint8_t('0' + number % 10);
    for (unsigned i = 0; ext[i] != '\0' && i < kDeExtSize; ++i) name11[kDeExt + i] = uint8_t(ext[i]);
}

void MakeKeptEntry(uint8_t* entry, const uint8_t* name11, uint8_t attributes, uint32_t size) {
    std::memset(entry, 0, kDirEntrySize);
    std::memcpy(entry + kDeName, name11, kDeNameSize + kDeExtSize);
    entry[kDeAttr] = attributes;
    Stamp(entry);
    Put32(entry, kDeSize, size);
}

void MakeDotEntries(uint8_t* sector) {
    uint8_t name[kDeNameSize + kDeExtSize];
    std::memset(name, ' ', sizeof name);
    name[0] = kDeDot;
    MakeKeptEntry(sector, name, kAttrDirectory, 0);
    // The first entry already holds its own copy of the name, so the buffer can grow into "..".
    name[1] = kDeDot;
    MakeKeptEntry(sector + kDirEntrySize, name, kAttrDirectory, 0);
}

void FoundFolderName(uint8_t* name11, unsigned number) {
    std::memcpy(name11 + kDeName, kFoundStem, sizeof kFoundStem);
    // Three digits, zero padded: 7 gives 007, and 1000 wraps to 000.
    for (unsigned d = kDeExtSize; d > 0; --d, number /= 10) name11[kDeExt + d - 1] = uint8_t('0' + number % 10);
}

int FoundFolderNumber(const uint8_t* entry) {
    if (std::memcmp(entry + kDeName, kFoundStem, sizeof kFoundStem) != 0) return -1;
    int n = 0;
    for (unsigned i = 0; i < kDeExtSize; ++i) {
        const uint8_t c = entry[kDeExt + i];
        if (c < '0' || c > '9') return -1;
        // For 012, n runs 0, 1, 12; results stay within 0 to 999, apart from -1.
        n = n * 10 + (c - '0');
    }
    return n;
}
