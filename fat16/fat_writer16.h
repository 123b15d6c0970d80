// STEP 5 on a FAT16 drive: the first two regions of the FAT image go back to
// the FAT area of the disk, sector by sector.
#pragma once
#include <cstdint>

#include "fat16/fat_area.h"

struct AppRecord;
struct LogicalDrive;

// 0 when every sector was written or the writing stopped at a failed move
// out of extended memory; -1 when no buffer could be had or a sector write
// failed (message 21 shown).
int WriteFatImage16(AppRecord* app, LogicalDrive* drive);

// Where WriteFatImage16 writes: both regions from the first FAT sector on.
FatWriteArea FatWriteArea16(const LogicalDrive* drive);
