// STEP 4: the rebuilt boot area goes back to the disk.
#pragma once

struct LogicalDrive;

// Codes 16 and 32: the first sector of BootArea to partition sector 0.
int WriteBootSector16(LogicalDrive* drive);
// Code 48, only when a repair is pending: the three sectors to partition
// sectors 0-2, then to the backup at 6-8 with neutral FSInfo figures.
int WriteBootArea32(LogicalDrive* drive);
