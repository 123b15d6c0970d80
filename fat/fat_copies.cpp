// The two FAT copies of an image: their head sectors tested, and the copies
// compared sector by sector under the mirror progress window.
#include "fat/fat_copies.h"

#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat/fat_findings.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint32_t kRefreshEvery = 50;

// Moves one FAT sector out of the image; a failed move leaves the buffer as
// it was.
bool ReadImageSector(LogicalDrive* drive, uint8_t* buffer, uint32_t offset) {
    return MoveExt(gApp, buffer, drive->FatImageHandle, kBsSectorBytes, offset, FromExt) == 0;
}

}  // namespace

void CheckFatHeadSectors(LogicalDrive* drive, uint32_t fatSectors, FatEntryHeadTest test, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    if (!ReadImageSector(drive, a, 0)) {
        *findings |= FatReadFailed;
    } else {
        test(a, PrimaryEntry0Bad, PrimaryEntry1Bad, findings);
        if (a[0] != kFixedDiskMedia) *findings |= PrimaryMediaBad;
    }
    if (!ReadImageSector(drive, b, fatSectors * kBsSectorBytes)) {
        *findings |= FatReadFailed;
    } else {
        test(b, SecondaryEntry0Bad, SecondaryEntry1Bad, findings);
        if (b[0] != kFixedDiskMedia) *findings |= SecondaryMediaBad;
    }
    if (!(*findings & FatReadFailed) && a[0] != b[0]) *findings |= MediaMismatch;
    FreeGroup({a, b});
}

void CompareFatRegions(LogicalDrive* drive, uint32_t fatSectors, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    ProgressWindow* window = OpenProgress(&progress::fatMirror) == 0 ? &progress::fatMirror : nullptr;
    uint32_t offsetA = 0;
    uint32_t offsetB = fatSectors * kBsSectorBytes;
    bool differ = false;
    for (uint32_t i = 0; i < fatSectors; ++i) {
        if (i % kRefreshEvery != 0) UpdateProgress(window, i, fatSectors);
        // A failed move is noted; the comparison still runs.
        if (!ReadImageSector(drive, a, offsetA)) *findings |= FatReadFailed;
        if (!ReadImageSector(drive, b, offsetB)) *findings |= FatReadFailed;
        if (std::memcmp(a, b, kBsSectorBytes) != 0) {
            *findings |= MirrorMismatch;
            differ = true;
            break;
        }
        offsetA += kBsSectorBytes;
        offsetB += kBsSectorBytes;
    }
    // The sector one FAT length after the start of the FAT area must begin
    // the second copy.
    if (!differ) {
        if (!ReadImageSector(drive, b, offsetA))
            *findings |= FatReadFailed;
        else if (b[0] != kFixedDiskMedia)
            *findings |= FatSizeBad;
    }
    CloseProgress(window);
    FreeGroup({a, b});
}
