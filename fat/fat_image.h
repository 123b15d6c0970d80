// The FAT image of a drive in extended memory, as both families hold it: one
// block of three regions (the two copies as read and the work copy STEP 2
// builds), each one FAT long.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

// FAT copy numbers: regions of the FatImage block.
constexpr uint16_t PrimaryFat = 1;
constexpr uint16_t SecondaryFat = 2;
constexpr uint16_t WorkFat = 3;

// Releases the drive's image block of either family (handle set to 0).
int ReleaseFatImage(AppRecord* app, LogicalDrive* drive);
// Byte offset in the image of the region of a copy, each region `fatSectors`
// sectors long: copies 2 and 3 select their regions, any other number the
// primary one. Both families place their entries through it.
uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy);
