// The regions of a drive's FAT image, single-entry moves and its release.
#include "fat/fat_image.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat/fat_entries.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"

// Byte offset of a region: with 200 sectors per FAT, SecondaryFat starts at 102400 and WorkFat at
// 204800. Other copy numbers fall back to the first region.
uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy) {
    const uint32_t region = fatSectors * kBsSectorBytes;
    if (copy == SecondaryFat) return region;
    if (copy == WorkFat) return 2 * region;
    return 0;
}

int ReleaseFatImage(AppRecord* app, LogicalDrive* drive) {
    if (drive && drive->FatImageHandle != 0) ReleaseExtBlock(app, &drive->FatImageHandle);
    return 0;
}

int MoveFatEntry(AppRecord* app, const LogicalDrive* drive, uint32_t fatSectors, unsigned entryBytes,
                 uint32_t cluster, uint16_t copy, uint32_t& value, bool write) {
    uint8_t raw[4] = {};
    // Cluster 300 with 2-byte entries and 200 sectors per FAT lies at 600 + 102400 = 103000 in
    // SecondaryFat.
    const uint32_t at = cluster * entryBytes + FatCopyOffset(fatSectors, copy);
    if (write) {
        if (entryBytes == 2)
            Put16(raw, 0, static_cast<uint16_t>(value));
        else
            Put32(raw, 0, value);
        return MoveExt(app, raw, drive->FatImageHandle, entryBytes, at, ToExt) == 0 ? 0 : -1;
    }
    if (MoveExt(app, raw, drive->FatImageHandle, entryBytes, at, FromExt) != 0) return -1;
    // A 4-byte entry comes back whole, including the top four bits outside kFat32Mask; no masking
    // happens here.
    value = entryBytes == 2 ? Get16(raw, 0) : Get32(raw, 0);
    return 0;
}
