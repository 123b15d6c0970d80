// START's FAT examination of a FAT16 drive: the shared examination over the
// 16-bit entry width.
#include "fat16/fat_analysis16.h"

#include "fat/fat_analysis.h"
#include "fat/fat_width.h"

void CheckFatHeads16(LogicalDrive* drive, uint32_t* findings) { CheckFatHeads<Fat16Width>(drive, findings); }
void CompareFatCopies16(LogicalDrive* drive, uint32_t* findings) { CompareFatCopies<Fat16Width>(drive, findings); }
uint32_t AnalyseFat16(LogicalDrive* drive) { return AnalyseFat<Fat16Width>(drive); }
