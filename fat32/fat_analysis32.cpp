// START's FAT examination of a FAT32 drive: the shared examination over the
// 32-bit entry width, and a look at the FSInfo figures while the FAT is loaded.
#include "fat32/fat_analysis32.h"

#include "fat/fat_analysis.h"
#include "fat/fat_width.h"
#include "fat32/fsinfo_check.h"

void CheckFatHeads32(LogicalDrive* drive, uint32_t* findings) { CheckFatHeads<Fat32Width>(drive, findings); }
void CompareFatCopies32(LogicalDrive* drive, uint32_t* findings) { CompareFatCopies<Fat32Width>(drive, findings); }
uint32_t AnalyseFat32(LogicalDrive* drive) { return AnalyseFat<Fat32Width>(drive, CheckFsInfoFigures); }
