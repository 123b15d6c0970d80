// The FAT image of a FAT32 drive in extended memory (copy numbers as for
// FAT16), its places on the disk and the first-cluster fields of an entry.
#pragma once
#include <cstdint>

#include "fat/fat_image.h"

struct AppRecord;
struct LogicalDrive;

// Whether an entry value links on to a next cluster, as every chain walk
// reads it (Fat32Width::IsLink).
bool IsFatLink32(uint32_t value);

int16_t LoadFatImage32(AppRecord* app, LogicalDrive* drive);
uint32_t GetFatEntry32(AppRecord* app, LogicalDrive* drive, uint32_t cluster, uint16_t copy);
int SetFatEntry32(AppRecord* app, LogicalDrive* drive, uint32_t cluster, uint32_t value, uint16_t copy);
// Where the boot sector places the volume: the first FAT after the reserved
// sectors, the copies one after the other, then cluster 2.
uint32_t FatAreaSector32(const LogicalDrive* drive);
// Sectors of the FAT copies a repair writes: one or two copies.
uint32_t FatAreaSectors32(const LogicalDrive* drive);
uint32_t DataAreaSector32(const LogicalDrive* drive);
uint32_t DataClusterCount32(const LogicalDrive* drive);
uint32_t ClusterToSector32(const LogicalDrive* drive, uint32_t cluster);
uint32_t FatSizeForVolume32(uint32_t totalSectors, uint8_t sectorsPerCluster);
uint32_t NextFreeCluster32(AppRecord* app, LogicalDrive* drive, uint32_t start, uint16_t copy);
uint32_t CountFreeClusters32(LogicalDrive* drive);
uint32_t LastUsedCluster32(AppRecord* app, LogicalDrive* drive);
uint32_t GetFirstCluster32(const uint8_t* entry);
void SetFirstCluster32(uint8_t* entry, uint32_t cluster);
