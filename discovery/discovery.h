// START's examination: the BIOS hard disks, their partition chains, the
// logical drives in drive-letter order and the checks of every drive.
#pragma once
#include <cstdint>

#include "core/app_record.h"
#include "partition/partition_sector.h"

int EnumeratePhysicalDrives(AppRecord* app);
void DiscoverDrives(AppRecord* app);
// A drive START left unexamined although a FAT volume lies or may lie there:
// its FAT had no room, its volume counts in other sectors, it is FAT12, its
// table or disk is left as it is, its rebuilt table was declined, a volume
// lies inside its partition, or its boot sector was left in doubt or in a
// type its FAT contradicts. Such a drive is never called healthy.
bool DriveLeftUnexamined(const LogicalDrive* d);
// The logical drives START examined not at all (DriveLeftUnexamined) or only
// in part (FatExaminedInPart): the count of each, of the drives either way,
// and the first examined in part (null when none).
struct ShortExaminations {
    int notExamined = 0;
    int inPart = 0;
    int either = 0;
    const LogicalDrive* firstInPart = nullptr;
};
ShortExaminations UnexaminedDrives(const AppRecord* app);
// Frees what discovery built: the disks, the drives and what hangs on them.
void ReleaseDriveData(AppRecord* app);
// The first steps of DiscoverDrives: every disk's chain walked (damaged
// tables mended or rebuilt in memory), the drives in letter order, lettered.
void ListLogicalDrives(AppRecord* app);
void WalkPartitionChain(AppRecord* app, PhysicalDrive* p);
// Records the drive of the partition sector read at `sectorLba` and returns
// the sector of the next partition sector of the chain. A status of
// PartNoTable says sector 0 is the boot sector of a volume that fills the
// disk: the drive gets a working entry for it, and the chain ends there.
uint32_t CreateLogicalDrive(AppRecord* app, const PhysicalDrive* p, uint8_t* buffer, StatusWord status,
                            uint16_t* entryIndex, uint32_t sectorLba);
void OrderLogicalDrives(AppRecord* app);

// Partition sectors START walks on one disk at most, the master boot record
// included, so that a chain that loops or runs on ends (the report says so).
constexpr int kMaxChainSectors = 26;
