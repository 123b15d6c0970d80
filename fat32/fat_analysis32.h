// START's FAT examination of a FAT32 drive.
#pragma once
#include <cstdint>

struct LogicalDrive;

uint32_t AnalyseFat32(LogicalDrive* drive);
void CheckFatHeads32(LogicalDrive* drive, uint32_t* findings);
void CompareFatCopies32(LogicalDrive* drive, uint32_t* findings);
