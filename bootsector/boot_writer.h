// STEP 4: the rebuilt boot area goes back to the disk.
#pragma once
#include <cstdint>

struct LogicalDrive;
struct WritePlan;

// Adds the drive's STEP 4 runs to `plan`: the boot sector of codes 16 and
// 32; for code 48 the first sectors of the boot area, then its backup at
// sector 6 with neutral FSInfo figures (made in the plan).
void PlanBootArea(const LogicalDrive* drive, WritePlan& plan);

// Codes 16 and 32: the first sector of BootArea to partition sector 0.
int WriteBootSector16(LogicalDrive* drive);
// Code 48, only when a repair is pending: the three sectors to partition
// sectors 0-2, then to the backup at 6-8 with neutral FSInfo figures.
int WriteBootArea32(LogicalDrive* drive);

// What WriteBootArea32 writes: the first sectors of the boot area (at most
// three, inside the reserved sectors), and whether its backup at sector 6.
struct BootAreaWrite32 {
    uint8_t primarySectors;
    bool backup;
};
BootAreaWrite32 BootAreaWriteOf32(const LogicalDrive* drive);
