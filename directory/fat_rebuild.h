// STEP 2: a new FAT built in the work copy from the drive's directory tree,
// then copied over both FAT copies of the image; the FAT becomes pending.
#pragma once

struct AppRecord;
struct LogicalDrive;

void RebuildFat16(AppRecord* app, LogicalDrive* drive);
void RebuildFat32(AppRecord* app, LogicalDrive* drive);
