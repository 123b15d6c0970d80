// START's examination: the BIOS hard disks, their partition chains, the
// logical drives in drive-letter order and the checks of every drive.
#pragma once
#include <cstdint>

#include "app/app_record.h"

int EnumeratePhysicalDrives(AppRecord* app);
void DiscoverDrives(AppRecord* app);
// The first steps of DiscoverDrives: every disk's chain walked (damaged
// tables mended or rebuilt in memory), the drives in letter order, lettered.
void ListLogicalDrives(AppRecord* app);
void WalkPartitionChain(AppRecord* app, PhysicalDrive* p);
// The partition sector at head 0, sector 1 of `cylinder`, and the one at
// absolute sector `lba`.
int ReadPartitionSector(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint16_t cylinder);
int ReadPartitionSectorAt(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint32_t lba);
// Records the drive of the partition sector read at `sectorLba` and returns
// the sector of the next partition sector of the chain.
uint32_t CreateLogicalDrive(AppRecord* app, const PhysicalDrive* p, uint8_t* buffer, StatusWord status,
                            uint16_t* entryIndex, uint32_t sectorLba);
void OrderLogicalDrives(AppRecord* app);

constexpr int kMaxChainSectors = 26;
