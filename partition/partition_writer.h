// STEP 3: writes a partition sector of a drive back where the chain walk
// read it.
#pragma once
#include <cstdint>

struct LogicalDrive;
struct PlanRun;
struct WritePlan;

// The STEP 3 run of `sector` to absolute sector `lba` (where the chain walk
// read the drive's partition sector).
PlanRun PartitionSectorRun(const LogicalDrive* drive, uint32_t lba, const uint8_t* sector);
// Adds the drive's STEP 3 run (its working PartitionSector) to `plan`.
void PlanPartitionSector(const LogicalDrive* drive, WritePlan& plan);

// The drive's working PartitionSector. 0, or -1 after message 18.
int WritePartitionSector(LogicalDrive* drive);
// `sector` (512 bytes) to the sector the drive's partition sector was read
// from, and nowhere else. 0, or -1 after message 18.
int WritePartitionSectorData(const LogicalDrive* drive, const uint8_t* sector);
