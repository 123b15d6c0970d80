// STEP 3: writes a partition sector of a drive back where the chain walk
// read it.
#pragma once
#include <cstdint>

struct LogicalDrive;

// The drive's working PartitionSector. 0, or -1 after message 18.
int WritePartitionSector(LogicalDrive* drive);
// `sector` (512 bytes) to the sector the drive's partition sector was read
// from, and nowhere else. 0, or -1 after message 18.
int WritePartitionSectorData(const LogicalDrive* drive, const uint8_t* sector);
