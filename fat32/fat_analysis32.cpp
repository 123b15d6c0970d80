// START's FAT examination of a FAT32 drive: the FAT image loaded, the head
// entries of both copies, the copies compared sector by sector with the
// second copy's place, every file's chain against the directory tree, and
// the image released again.
#include "fat32/fat_analysis32.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/fat_area.h"
#include "fat16/fat_copies.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "fat32/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "memory/byte_order.h"

namespace {

constexpr uint32_t kEntry1Limit = kFat32Entry1Min - 1;  // entry 1 must lie above this

uint32_t FatSectors32(const LogicalDrive* d) { return Get32(d->BootArea, kBs32FatLength); }

// The entry tests of one copy's head sector.
void TestHeadEntries(const uint8_t* sector, uint32_t entry0Bit, uint32_t entry1Bit, uint32_t* findings) {
    if (Get32(sector, 0) != kFat32Entry0) *findings |= entry0Bit;
    if (Get32(sector, kFat32EntryBytes) <= kEntry1Limit) *findings |= entry1Bit;
}

}  // namespace

void CheckFatHeads32(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    CheckFatHeadSectors(drive, FatSectors32(drive), TestHeadEntries, findings);
}

void CompareFatCopies32(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    // Without an image every move would fail, once per sector of the FAT.
    if (drive->FatImageHandle == 0) {
        *findings |= FatReadFailed;
        return;
    }
    CompareFatRegions(drive, FatSectors32(drive), findings);
}

uint32_t AnalyseFat32(LogicalDrive* drive) {
    if (!drive) return 0;
    // A drive whose image cannot be had (the failure has been reported) is
    // not examined further: without the FAT no test can say anything.
    if (CheckFatFitsMemory(gApp, drive, FatSectors32(drive)) != 0) return FatNotExamined;
    if (LoadFatImage32(gApp, drive) != 0) return FatReadFailed;
    uint32_t findings = 0;
    CheckFatHeads32(drive, &findings);
    CompareFatCopies32(drive, &findings);
    CheckRelationalData32(drive, &findings);
    ReleaseFatImage(gApp, drive);
    return findings;
}
