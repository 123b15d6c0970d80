// STEP 5 on a FAT32 drive: the directory sectors the rebuild changed, then
// the first two regions of the FAT image go back to the FAT area of the disk,
// sector by sector, where the boot sector places it; then the FSInfo sector
// gets the free-cluster figures of that FAT.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct WritePlan;

// Adds the drive's STEP 5 runs to `plan`: every directory sector the
// rebuild changed, the first two regions of the image, then the FSInfo
// sector (a copy in the plan, which the writer gives the free-cluster
// figures of that image) when the boot area names a sound one.
void PlanFat32(LogicalDrive* drive, WritePlan& plan);

// 0 when every sector was written; -1 when no buffer could be had, a move
// out of extended memory failed (its own message), the area does not lie
// inside the drive's partition or a sector write failed (message 21 shown,
// or message 18 for the FSInfo sector; a failed directory sector leaves the
// FAT unwritten).
int WriteFatImage32(AppRecord* app, LogicalDrive* drive);

// The free clusters among 2 to count + 1 of the image's first copy, and the
// first of them (0xFFFFFFFF for both when the image cannot be read).
struct FreeClusterFigures {
    uint32_t freeCount;
    uint32_t firstFree;
};
FreeClusterFigures CountFreeClustersOfImage32(AppRecord* app, LogicalDrive* drive);

// True when STEP 5 also writes the free-cluster figures into the FSInfo
// sector: the boot area names a sound one at sector 1.
bool HasFsInfoSector(const LogicalDrive* drive);
