// The FAT image of a FAT16 drive in extended memory: both copies as read and
// the work copy STEP 2 builds, placed by the drive's boot sector.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

// FAT copy numbers: regions of the FatImage block.
constexpr uint16_t PrimaryFat = 1;
constexpr uint16_t SecondaryFat = 2;
constexpr uint16_t WorkFat = 3;

int16_t LoadFatImage16(AppRecord* app, LogicalDrive* drive);
// Releases the drive's image block of either family (handle set to 0).
int ReleaseFatImage(AppRecord* app, LogicalDrive* drive);
// Byte offset in the image of the region of a copy, each region `fatSectors`
// sectors long: copies 2 and 3 select their regions, any other number the
// primary one. Both families place their entries through it.
uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy);
uint16_t GetFatEntry16(AppRecord* app, LogicalDrive* drive, uint16_t cluster, uint16_t copy);
int SetFatEntry16(AppRecord* app, LogicalDrive* drive, uint16_t cluster, uint16_t value, uint16_t copy);
// Sectors per FAT from the drive's boot sector (the size of one region).
uint16_t FatSectors16(const LogicalDrive* drive);
// Where the boot sector places the volume: the first FAT after the reserved
// sectors, the copies one after the other, the root, then cluster 2.
uint32_t FatAreaSector16(const LogicalDrive* drive);
// Sectors of the FAT copies a repair writes: one or two copies.
uint32_t FatAreaSectors16(const LogicalDrive* drive);
uint32_t RootDirectorySectors16(const LogicalDrive* drive);
uint32_t DataAreaSector16(const LogicalDrive* drive);
uint16_t DataClusterCount16(const LogicalDrive* drive);
uint32_t ClusterToSector16(const LogicalDrive* drive, uint16_t cluster);
uint32_t RootDirectorySector16(const LogicalDrive* drive);
uint16_t FatSizeForVolume16(const LogicalDrive* drive);
uint16_t NextFreeCluster16(AppRecord* app, LogicalDrive* drive, uint16_t start, uint16_t copy);
