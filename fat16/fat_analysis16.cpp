// START's FAT examination of a FAT16 drive: the head entries of both copies,
// the copies compared sector by sector with the FAT size check, and every
// file's chain against the directory tree.
#include "fat16/fat_analysis16.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_copy_compare.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"

namespace {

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
    CompareFatRegions(drive, FatSectors16(drive), findings);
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
