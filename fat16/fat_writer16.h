// STEP 5 on a FAT16 drive: the directory sectors the rebuild changed, then
// the first two regions of the FAT image back to the FAT area of the disk,
// sector by sector.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct WritePlan;

// Adds the drive's STEP 5 run to `plan`: the first two regions of the image.
void PlanFat16(const LogicalDrive* drive, WritePlan& plan);

// 0 when every sector was written; -1 when no buffer could be had, a move
// out of extended memory failed (its own message), the area does not lie
// inside the drive's partition or a sector write failed (message 21 shown).
int WriteFatImage16(AppRecord* app, LogicalDrive* drive);
