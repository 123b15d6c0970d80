// The two FAT entry widths the STEP 2 rebuild works on: the values it
// writes, where it reads a directory entry's first cluster, how it places
// clusters, and entry access with the result of the move. The rebuild's
// rules are written once over these.
#pragma once
#include <cstdint>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry_layout.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_image16.h"
#include "fat32/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"

namespace rebuild_detail {

// Moves one entry of `bytes` between the image and `value`: 0 / -1 (the
// arena has shown its message).
inline int MoveEntry(AppRecord* app, const LogicalDrive* d, uint32_t fatSectors, uint32_t cluster, uint16_t copy,
                     unsigned bytes, uint32_t& value, bool write) {
    uint8_t raw[4] = {};
    const uint32_t at = cluster * bytes + FatCopyOffset(fatSectors, copy);
    if (write) {
        if (bytes == 2)
            Put16(raw, 0, static_cast<uint16_t>(value));
        else
            Put32(raw, 0, value);
        return MoveExt(app, raw, d->FatImageHandle, bytes, at, ToExt);
    }
    if (MoveExt(app, raw, d->FatImageHandle, bytes, at, FromExt) != 0) return -1;
    value = bytes == 2 ? Get16(raw, 0) : Get32(raw, 0);
    return 0;
}

}  // namespace rebuild_detail

struct Fat16Width {
    static constexpr bool kFixedRoot = true;
    static constexpr unsigned kEntryBytes = kFat16EntryBytes;
    static constexpr uint32_t kBad = kFat16Bad;
    static constexpr uint32_t kEoc = kFat16Eoc;
    static constexpr uint32_t kEntry0 = kFat16Entry0;
    static constexpr uint32_t kEntry1 = kFat16Entry1;
    static bool IsBad(uint32_t v) { return v == kFat16Bad; }
    static uint32_t FirstCluster(const uint8_t* e) { return Get16(e, kDeStart); }
    static uint32_t ClusterCount(const LogicalDrive* d) { return DataClusterCount16(d); }
    static uint32_t FatSectors(const LogicalDrive* d) { return FatSectors16(d); }
    static uint32_t ClusterSector(const LogicalDrive* d, uint32_t c) {
        return ClusterToSector16(d, static_cast<uint16_t>(c));
    }
};

struct Fat32Width {
    static constexpr bool kFixedRoot = false;
    static constexpr unsigned kEntryBytes = kFat32EntryBytes;
    static constexpr uint32_t kBad = kFat32Bad;
    static constexpr uint32_t kEoc = kFat32Eoc;
    static constexpr uint32_t kEntry0 = kFat32Entry0;
    static constexpr uint32_t kEntry1 = kFat32Entry1;
    // The low 28 bits carry the value; the top four are reserved.
    static bool IsBad(uint32_t v) { return (v & kFat32Mask) == kFat32Bad; }
    static uint32_t FirstCluster(const uint8_t* e) { return GetFirstCluster32(e); }
    static uint32_t ClusterCount(const LogicalDrive* d) { return DataClusterCount32(d); }
    static uint32_t FatSectors(const LogicalDrive* d) { return Get32(d->BootArea, kBs32FatLength); }
    static uint32_t ClusterSector(const LogicalDrive* d, uint32_t c) { return ClusterToSector32(d, c); }
};
