// The primary and secondary regions of a drive's FAT image examined side by
// side: their head sectors, and the regions compared sector by sector with
// the check that the second copy starts one FAT length in. Both families
// examine their copies through here.
#pragma once
#include <cstdint>

struct LogicalDrive;

// The family's tests of the first two entries of a copy's head sector,
// setting `entry0Bit` or `entry1Bit` in `findings`.
using FatEntryHeadTest = void (*)(const uint8_t* sector, uint32_t entry0Bit, uint32_t entry1Bit,
                                  uint32_t* findings);

// Tests the head sector of each copy (its entries by `test`, its media byte)
// and sets MediaMismatch when the two media bytes differ; FatReadFailed when
// a move out of the image fails. Nothing when no buffers could be had.
void CheckFatHeadSectors(LogicalDrive* drive, uint32_t fatSectors, FatEntryHeadTest test, uint32_t* findings);

// Sets MirrorMismatch at the first sector that differs, FatReadFailed when a
// move out of the image fails, and FatSizeBad only when the image bears it
// out: the copies differ, the first copy's head passes `test`, the sector one
// FAT length in does not, and another sector of the image starts as that
// head does (the second copy lies elsewhere). Copies that agree sector for
// sector lie where the size puts them, whatever their heads hold. Nothing
// when no buffers could be had.
void CompareFatRegions(LogicalDrive* drive, uint32_t fatSectors, FatEntryHeadTest test, uint32_t* findings);
