// STEP 2: a new FAT built in the work copy from the drive's directory tree,
// then copied over both FAT copies of the image; the FAT becomes pending.
// 0 when the rebuild completed; -1 when it stopped (a directory could not
// be read, memory or a move failed, the layout gives no clusters): the
// image's FAT copies, FatStatus and the pending directory sectors are then
// as they were, and a message has said why.
#pragma once

struct AppRecord;
struct LogicalDrive;

int RebuildFat16(AppRecord* app, LogicalDrive* drive);
int RebuildFat32(AppRecord* app, LogicalDrive* drive);
