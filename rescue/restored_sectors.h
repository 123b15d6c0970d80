// What a restore from the rescue file gives a drive: every saved sector as
// found, with where it was read, pending until STEPs 3 to 5 write it back.
// The drive's working sectors stay as START placed them, so the disk is
// always addressed through those.
#pragma once
#include <cstdint>

#include "core/app_record.h"

struct AppRecord;
struct ListNode;
struct WritePlan;

struct RestoredSectors {
    uint32_t PartitionLba;                  // absolute, head 0 sector 1 of its cylinder
    uint8_t PartitionSector[kSectorSize];
    uint32_t VolumeLba;                     // absolute, partition-relative sector 0
    uint8_t BootArea[kBootAreaSize];
    bool HasBackup;                         // FAT32 sectors 6-8 were saved
    uint8_t BackupArea[kBootAreaSize];
    uint32_t FatLba;                        // absolute, first FAT sector saved
    uint32_t FatSectors;
    uint16_t FatHandle;                     // extended-memory block of the FAT sectors
    ListNode* Extras;                       // ExtraSector payloads: Lba and AsFound
};

// Releases a drive's restored sectors (block, list, record); null after.
void FreeRestoredSectors(AppRecord* app, LogicalDrive* drive);

// The runs of STEPs 3, 4 and 5 for restored data, added to `plan`: every
// saved sector as found, to where it was read.
void PlanRestoredPartitionSector(const LogicalDrive* drive, WritePlan& plan);
void PlanRestoredBootArea(const LogicalDrive* drive, WritePlan& plan);
void PlanRestoredFat(const LogicalDrive* drive, WritePlan& plan);

// The writers of STEPs 3, 4 and 5 for restored data: each writes its sectors
// back exactly where they were read, only inside the drive's own partition.
// 0, or -1 after the writer's message (18, or 21 for the FAT).
int WriteRestoredPartitionSector(LogicalDrive* drive);
int WriteRestoredBootArea(LogicalDrive* drive);
int WriteRestoredFat(AppRecord* app, LogicalDrive* drive);
