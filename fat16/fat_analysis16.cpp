// START's FAT examination of a FAT16 drive: the head entries of both copies,
// the copies compared sector by sector with the FAT size check, and every
// file's chain against the directory tree.
#include "fat16/fat_analysis16.h"

#include "app/app_record.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_area.h"
#include "fat16/fat_copies.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "memory/byte_order.h"

namespace {

// The entry tests of one copy's head sector.
void TestHeadEntries(const uint8_t* sector, uint32_t entry0Bit, uint32_t entry1Bit, uint32_t* findings) {
    if (Get16(sector, 0) != kFat16Entry0) *findings |= entry0Bit;
    if (Get16(sector, kFat16EntryBytes) != kFat16Entry1) *findings |= entry1Bit;
}

}  // namespace

void CheckFatHeads16(LogicalDrive* drive, uint32_t* findings) {
    CheckFatHeadSectors(drive, FatSectors16(drive), TestHeadEntries, findings);
}

void CompareFatCopies16(LogicalDrive* drive, uint32_t* findings) {
    CompareFatRegions(drive, FatSectors16(drive), findings);
}

uint32_t AnalyseFat16(LogicalDrive* drive) {
    // Without an image nothing can be examined: the reserve has told the
    // operator, and the drive is reported as unreadable rather than tested
    // against an empty handle.
    if (CheckFatFitsMemory(gApp, drive, FatSectors16(drive)) != 0) return FatNotExamined;
    if (LoadFatImage16(gApp, drive) != 0) return FatReadFailed;
    uint32_t findings = 0;
    CheckFatHeads16(drive, &findings);
    CompareFatCopies16(drive, &findings);
    CheckRelationalData16(drive, &findings);
    ReleaseFatImage(gApp, drive);
    return findings;
}
