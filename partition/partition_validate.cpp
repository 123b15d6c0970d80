// Partition table validation (placeholder until the real code lands).
#include "partition/partition_validate.h"

const int16_t KnownSystemIds[] = {0x01, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x12, -1};

StatusWord ValidatePartitionTable(const PhysicalDrive*, const uint8_t*, uint32_t) { return 0; }
uint32_t AbsoluteStart(const PhysicalDrive*, uint16_t, uint16_t, uint16_t) { return 0; }
uint32_t AbsoluteEnd(const PhysicalDrive*, uint16_t, uint16_t, uint16_t) { return 0; }
