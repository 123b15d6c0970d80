// START's examination: the BIOS hard disks, their partition chains, the
// logical drives in drive-letter order and the checks of every drive.
#pragma once
#include <cstdint>

#include "app/app_record.h"

int EnumeratePhysicalDrives(AppRecord* app);
void DiscoverDrives(AppRecord* app);
int ReadPartitionSector(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint16_t cylinder);
uint16_t CreateLogicalDrive(AppRecord* app, const PhysicalDrive* p, uint8_t* buffer, StatusWord status,
                            uint16_t* entryIndex, uint16_t cylinder);
void OrderLogicalDrives(AppRecord* app);

constexpr int kMaxChainSectors = 26;
