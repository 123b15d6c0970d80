// The regions of a drive's FAT image and its release.
#include "fat/fat_image.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "memory/ext_arena.h"

uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy) {
    const uint32_t region = fatSectors * kBsSectorBytes;
    if (copy == SecondaryFat) return region;
    if (copy == WorkFat) return 2 * region;
    return 0;
}

int ReleaseFatImage(AppRecord* app, LogicalDrive* drive) {
    if (drive && drive->FatImageHandle != 0) ReleaseExtBlock(app, &drive->FatImageHandle);
    return 0;
}
