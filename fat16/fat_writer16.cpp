// Writes the primary and secondary regions of a FAT16 drive's image to
// logical sectors 1 to 2 x sectors per FAT, whatever number of FATs the boot
// sector states; the work region stays in memory.
#include "fat16/fat_writer16.h"

#include "app/app_record.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_area.h"
#include "fat16/fat_image16.h"

FatWriteArea FatWriteArea16(const LogicalDrive* drive) {
    // The count of sectors to write is kept to 16 bits.
    return {kFat16ReservedSectors, static_cast<uint16_t>(2u * FatSectors16(drive))};
}

int WriteFatImage16(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    const FatWriteArea area = FatWriteArea16(drive);
    return WriteFatArea(app, drive, area.firstSector, area.sectorCount);
}
