// STEP 5 on a FAT32 drive: the first two regions of the FAT image go back to
// the FAT area of the disk, sector by sector, from logical sector 32.
#pragma once
#include <cstdint>

#include "fat16/fat_area.h"

struct AppRecord;
struct LogicalDrive;

// 0 when every sector was written or the writing stopped at a failed move
// out of extended memory; -1 when no buffer could be had or a sector write
// failed (message 21 shown).
int WriteFatImage32(AppRecord* app, LogicalDrive* drive);

// Where WriteFatImage32 writes: both regions from the first FAT sector on.
FatWriteArea FatWriteArea32(const LogicalDrive* drive);
