// STEP 3: writes the working partition sector of a drive to the disk.
#pragma once

#include <cstdint>

struct LogicalDrive;

void WritePartitionSector(LogicalDrive* drive);
// The cylinder whose head 0, sector 1 STEP 3 writes: where the working
// sector's reference entry starts.
uint16_t PartitionSectorCylinder(const LogicalDrive* drive);
