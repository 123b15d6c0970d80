// STEP 3: writes the working partition sector of a drive to the disk.
#pragma once

struct LogicalDrive;

void WritePartitionSector(LogicalDrive* drive);
