// Partition table rebuild (placeholder until the real code lands).
#include "partition/partition_rebuild.h"

#include "app/app_record.h"

int RebuildPartitionTable(const PhysicalDrive*, uint8_t*, uint16_t) { return 0; }
int ScanForDosBootSector(const PhysicalDrive*, uint16_t, uint16_t) { return -1; }
uint32_t FindDiagBootSector(const PhysicalDrive*) { return 0; }
uint16_t SearchPartitionEnd(const PhysicalDrive* p, uint16_t) { return p->MaxCylinder; }
uint32_t BootSectorFindings(const PhysicalDrive*, const uint8_t*) { return 0; }
