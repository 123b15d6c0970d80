// The walker records of the STEP 2 rebuild, the removal of its kept message
// box and the copy of the work FAT over both FAT copies of the image.
#include "directory/rebuild_walker.h"

#include <algorithm>
#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry_layout.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/screen.h"

// Supplies the per-directory record of the rebuild, steps it through the entries of its cluster
// buffer, and finally publishes the work FAT. The record, buffer and scratch are allocated and
// freed as one group. A child walker copies its parent's lost-list handle and count by value, so
// later changes to the parent's count do not reach it.
RebuildWalker* MakeWalker(LogicalDrive* drive, uint32_t bufferBytes, const RebuildWalker* parent) {
    RebuildWalker* walker = nullptr;
    uint8_t* buffer = nullptr;
    uint8_t* entry = nullptr;
    if (AllocGroup({Slot(walker, sizeof(RebuildWalker)), Slot(buffer, bufferBytes),
                    Slot(entry, kWalkerEntryScratch)}) != 0) {
        FreeGroup({walker, buffer, entry});
        return nullptr;
    }
    walker->clusterBuffer = buffer;
    walker->cursor = buffer;
    walker->entry = entry;
    walker->ownerDrive = drive;
    walker->sectorsPerCluster = WalkerSectorsPerCluster(drive);
    walker->entriesPerCluster = static_cast<uint16_t>(walker->sectorsPerCluster * (kBsSectorBytes / kDirEntrySize));
    if (parent) {
        walker->lostListHandle = parent->lostListHandle;
        walker->lostCount = parent->lostCount;
    }
    return walker;
}

// The lost-list handle is not released here, because walkers made from a parent share it.
void ReleaseWalker(RebuildWalker* walker) {
    if (!walker) return;
    FreeGroup({walker->clusterBuffer, walker->entry, walker});
}

// The index is not checked, so callers must keep it inside the buffer. Index 5 puts the cursor at
// byte 160; edits to the scratch do not change the buffer.
uint8_t* LoadWalkerEntry(RebuildWalker* walker, uint16_t index) {
    walker->entryIndex = index;
    walker->cursor = walker->clusterBuffer + uint32_t(index) * kDirEntrySize;
    std::memset(walker->entry, 0, kWalkerEntryScratch);
    std::memcpy(walker->entry, walker->cursor, kDirEntrySize);
    return walker->entry;
}

uint16_t WalkerSectorsPerCluster(const LogicalDrive* drive) { return Get8(drive->BootArea, kBsSectorsPerCluster); }

uint32_t WalkerClusterBytes(const LogicalDrive* drive) {
    // A stored sector size below 512, even 0, counts as 512, so 8 sectors per cluster give at
    // least 4096 bytes.
    const uint32_t bytesPerSector = std::max<uint32_t>(Get16(drive->BootArea, kBsBytesPerSector), kBsSectorBytes);
    return WalkerSectorsPerCluster(drive) * bytesPerSector;
}

void RemoveKeptBox(AppRecord* app) {
    if (app && app->keptBoxSave) {
        RestoreScreenArea(app->keptBoxX, app->keptBoxY, app->keptBoxSave);
        // Clearing the pointer makes a second call do nothing.
        app->keptBoxSave = nullptr;
    }
}

void CommitWorkFat(AppRecord* app, LogicalDrive* drive, uint32_t fatSectors) {
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return;
    const uint16_t handle = drive->FatImageHandle;
    // The image holds three equal regions: two FAT copies, then the work FAT. With 200 sectors a
    // region is 102400 bytes, so sector 3 moves from 206336 to 1536 and 103936.
    const uint32_t region = fatSectors * kBsSectorBytes;
    for (uint32_t i = 0; i < fatSectors; ++i) {
        const uint32_t at = i * kBsSectorBytes;
        if (MoveExt(app, sector, handle, kBsSectorBytes, 2 * region + at, FromExt) != 0) break;
        if (MoveExt(app, sector, handle, kBsSectorBytes, at, ToExt) != 0) break;
        if (MoveExt(app, sector, handle, kBsSectorBytes, region + at, ToExt) != 0) break;
    }
    FreeGroup({sector});
}
