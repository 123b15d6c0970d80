// The FAT image of a FAT16 drive in extended memory: both copies as read and
// the work copy STEP 2 builds, placed by the drive's boot sector.
#pragma once
#include <cstdint>

#include "fat/fat_image.h"

struct AppRecord;
struct LogicalDrive;

int16_t LoadFatImage16(AppRecord* app, LogicalDrive* drive);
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
