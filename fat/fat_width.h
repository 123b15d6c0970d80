// The two FAT entry widths, as the rules written once for both families see
// them: entry size, link limits, end and bad marks, the head entries, how
// the free-cluster search compares, and the places each family's boot
// sector gives. The figures are here; the places and the tree walk are
// defined by each family (fat16/, fat32/).
#pragma once
#include <cstdint>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "fat/fat16_layout.h"
#include "fat/fat32_layout.h"

struct RelationalTables;

struct Fat16Width {
    static constexpr bool kFixedRoot = true;
    static constexpr unsigned kEntryBytes = kFat16EntryBytes;
    static constexpr unsigned kEntriesPerSector = kFat16EntriesPerSector;
    static constexpr uint32_t kFree = kFat16Free;
    static constexpr uint32_t kFirstCluster = kFat16FirstCluster;
    static constexpr uint32_t kLinkMax = kFat16LinkMax;
    static constexpr uint32_t kBad = kFat16Bad;
    static constexpr uint32_t kEoc = kFat16Eoc;
    static constexpr uint32_t kEntry0 = kFat16Entry0;
    static constexpr uint32_t kEntry1 = kFat16Entry1;
    // The free-cluster search counts in unsigned numbers.
    using SearchIndex = uint32_t;
    // A chain whose last link lies past the FAT does not count as going on.
    static constexpr bool kLongLinkInsideFat = true;

    static uint32_t Read(const uint8_t* raw) { return Get16(raw, 0); }
    static void Write(uint8_t* raw, uint32_t v) { Put16(raw, 0, static_cast<uint16_t>(v)); }
    static bool IsBad(uint32_t v) { return v == kFat16Bad; }
    // Whether a value names a cluster a chain may link to: 2 to 0xFFF0.
    static bool IsLink(uint32_t v) { return v >= kFat16FirstCluster && v <= kFat16LinkMax; }
    static bool HeadEntry1Good(uint32_t v) { return v == kFat16Entry1; }
    static uint32_t FatSectors(const LogicalDrive* d) { return Get16(d->BootArea, kBsFatLength16); }
    // An entry's first cluster is the word at 26 alone.
    static void SetFirstCluster(uint8_t* entry, uint32_t c) { Put16(entry, kDeStart, static_cast<uint16_t>(c)); }

    // Defined by the FAT16 family.
    static uint32_t FixedRootSector(const LogicalDrive* d);  // the root's first logical sector
    static uint32_t FirstCluster(const uint8_t* entry);
    static uint32_t ClusterCount(const LogicalDrive* d);
    static uint32_t ClusterSector(const LogicalDrive* d, uint32_t cluster);
    static int16_t LoadImage(AppRecord* app, LogicalDrive* d);
    static int BuildTables(AppRecord* app, LogicalDrive* d, RelationalTables* tables);
};

struct Fat32Width {
    static constexpr bool kFixedRoot = false;
    static constexpr unsigned kEntryBytes = kFat32EntryBytes;
    static constexpr unsigned kEntriesPerSector = kFat32EntriesPerSector;
    static constexpr uint32_t kFree = kFat32Free;
    static constexpr uint32_t kFirstCluster = kFat32FirstCluster;
    static constexpr uint32_t kLinkMax = kFat32LinkMax;
    static constexpr uint32_t kBad = kFat32Bad;
    static constexpr uint32_t kEoc = kFat32Eoc;
    static constexpr uint32_t kEntry0 = kFat32Entry0;
    static constexpr uint32_t kEntry1 = kFat32Entry1;
    // The free-cluster search counts in signed numbers: a count that reads
    // as negative searches nothing.
    using SearchIndex = int32_t;
    // A chain whose last link lies past the FAT still counts as going on.
    static constexpr bool kLongLinkInsideFat = false;

    static uint32_t Read(const uint8_t* raw) { return Get32(raw, 0); }
    static void Write(uint8_t* raw, uint32_t v) { Put32(raw, 0, v); }
    // The low 28 bits carry the value; the top four are reserved.
    static bool IsBad(uint32_t v) { return (v & kFat32Mask) == kFat32Bad; }
    // Whether a value names a cluster a chain may link to: the value
    // unmasked, compared as a signed number, so anything with a top bit set
    // (even over a valid low 28 bits) is no link.
    static bool IsLink(uint32_t v) {
        const int32_t s = static_cast<int32_t>(v);
        return s >= static_cast<int32_t>(kFat32FirstCluster) && s <= static_cast<int32_t>(kFat32LinkMax);
    }
    static bool HeadEntry1Good(uint32_t v) { return v >= kFat32Entry1Min; }
    static uint32_t FatSectors(const LogicalDrive* d) { return Get32(d->BootArea, kBs32FatLength); }
    // An entry's first cluster in its high and low words.
    static void SetFirstCluster(uint8_t* entry, uint32_t c) {
        Put16(entry, kDeStartHi, static_cast<uint16_t>(c >> 16));
        Put16(entry, kDeStart, static_cast<uint16_t>(c));
    }

    // Defined by the FAT32 family.
    static uint32_t FirstCluster(const uint8_t* entry);
    static uint32_t ClusterCount(const LogicalDrive* d);
    static uint32_t ClusterSector(const LogicalDrive* d, uint32_t cluster);
    static int16_t LoadImage(AppRecord* app, LogicalDrive* d);
    static int BuildTables(AppRecord* app, LogicalDrive* d, RelationalTables* tables);
};
