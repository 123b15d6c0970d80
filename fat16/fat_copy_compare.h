// The primary and secondary regions of a drive's FAT image compared sector by
// sector, with the check that the second copy starts one FAT length in; both
// families compare their copies through here.
#pragma once
#include <cstdint>

struct LogicalDrive;

// Sets MirrorMismatch at the first sector that differs, FatSizeBad when the
// sector one FAT length in does not begin with the media byte, FatReadFailed
// when a move out of the image fails. Nothing when no buffers could be had.
void CompareFatRegions(LogicalDrive* drive, uint32_t fatSectors, uint32_t* findings);
