// START's FAT examination of a FAT16 drive: the head entries, the two
// copies compared, every file's chain against the directory tree.
#pragma once
#include <cstdint>

struct LogicalDrive;

uint32_t AnalyseFat16(LogicalDrive* drive);
void CheckFatHeads16(LogicalDrive* drive, uint32_t* findings);
void CompareFatCopies16(LogicalDrive* drive, uint32_t* findings);
void CheckRelationalData16(LogicalDrive* drive, uint32_t* findings);
