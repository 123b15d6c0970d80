// BIOS sector access.
#include "disk/bios_disk.h"

int BiosDiskCall(uint16_t, const DiskRequest*, void*) { return -1; }
CylSec SplitCylSec(uint16_t) { return {0, 0}; }
uint16_t PackCylSec(uint16_t, uint16_t) { return 0; }
int FindPartitionEntry(const uint8_t*, int) { return -1; }
DiskRequest MapLogicalSector(const LogicalDrive*, uint32_t, uint8_t) { return {}; }
int ReadSectors(LogicalDrive*, uint32_t, uint8_t, void*) { return -1; }
int WriteSectors(LogicalDrive*, uint32_t, uint8_t, void*) { return -1; }
LogicalDrive* MakeProbeDrive(const PhysicalDrive*, const DiskRequest*) { return nullptr; }
