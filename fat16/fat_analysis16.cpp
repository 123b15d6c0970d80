// START's FAT examination of a FAT16 drive: the head entries of both copies,
// the copies compared sector by sector with the FAT size check, and every
// file's chain against the directory tree.
#include "fat16/fat_analysis16.h"

#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint32_t kProgressEvery = 50;

struct HeadBits {
    uint32_t entry0;
    uint32_t entry1;
    uint32_t media;
};

void TestHead(const uint8_t* sector, const HeadBits& bits, uint32_t* findings) {
    if (Get16(sector, 0) != kFat16Entry0) *findings |= bits.entry0;
    if (Get16(sector, kFat16EntryBytes) != kFat16Entry1) *findings |= bits.entry1;
    if (sector[0] != kFixedDiskMedia) *findings |= bits.media;
}

// Moves one FAT sector out of the image; a failure sets FatReadFailed.
void ReadImageSector(LogicalDrive* drive, uint8_t* buffer, uint32_t offset, uint32_t* findings) {
    if (MoveExt(gApp, buffer, drive->FatImageHandle, kBsSectorBytes, offset, FromExt) != 0)
        *findings |= FatReadFailed;
}

}  // namespace

void CheckFatHeads16(LogicalDrive* drive, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    const uint32_t second = uint32_t(FatSectors16(drive)) * kBsSectorBytes;
    if (MoveExt(gApp, a, drive->FatImageHandle, kBsSectorBytes, 0, FromExt) != 0)
        *findings |= FatReadFailed;
    else
        TestHead(a, {PrimaryEntry0Bad, PrimaryEntry1Bad, PrimaryMediaBad}, findings);
    if (MoveExt(gApp, b, drive->FatImageHandle, kBsSectorBytes, second, FromExt) != 0)
        *findings |= FatReadFailed;
    else
        TestHead(b, {SecondaryEntry0Bad, SecondaryEntry1Bad, SecondaryMediaBad}, findings);
    if (!(*findings & FatReadFailed) && a[0] != b[0]) *findings |= MediaMismatch;
    FreeGroup({a, b});
}

void CompareFatCopies16(LogicalDrive* drive, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    const uint16_t sectors = FatSectors16(drive);
    ProgressWindow* window = OpenProgress(&progress::fatMirror) == 0 ? &progress::fatMirror : nullptr;
    uint32_t offsetA = 0;
    uint32_t offsetB = uint32_t(sectors) * kBsSectorBytes;
    bool differ = false;
    for (uint16_t i = 0; i < sectors; ++i) {
        if (i % kProgressEvery != 0) UpdateProgress(window, i, sectors);
        ReadImageSector(drive, a, offsetA, findings);
        ReadImageSector(drive, b, offsetB, findings);
        if (std::memcmp(a, b, kBsSectorBytes) != 0) {
            *findings |= MirrorMismatch;
            differ = true;
            break;
        }
        offsetA += kBsSectorBytes;
        offsetB += kBsSectorBytes;
    }
    // The second copy must begin exactly one FAT length into the FAT area.
    if (!differ) {
        if (MoveExt(gApp, b, drive->FatImageHandle, kBsSectorBytes, offsetA, FromExt) != 0)
            *findings |= FatReadFailed;
        else if (b[0] != kFixedDiskMedia)
            *findings |= FatSizeBad;
    }
    CloseProgress(window);
    FreeGroup({a, b});
}

uint32_t AnalyseFat16(LogicalDrive* drive) {
    // Without an image nothing can be examined: the reserve has told the
    // operator, and the drive is reported as unreadable rather than tested
    // against an empty handle.
    if (LoadFatImage16(gApp, drive) != 0) return FatReadFailed;
    uint32_t findings = 0;
    CheckFatHeads16(drive, &findings);
    CompareFatCopies16(drive, &findings);
    CheckRelationalData16(drive, &findings);
    ReleaseFatImage(gApp, drive);
    return findings;
}
