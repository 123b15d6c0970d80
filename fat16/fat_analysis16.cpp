// START's FAT examination of a FAT16 drive (placeholder).
#include "fat16/fat_analysis16.h"

uint32_t AnalyseFat16(LogicalDrive*) { return 0; }
void CheckFatHeads16(LogicalDrive*, uint32_t*) {}
void CompareFatCopies16(LogicalDrive*, uint32_t*) {}
