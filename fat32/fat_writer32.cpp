// Writes the primary and secondary regions of a FAT32 drive's image to
// logical sectors 32 to 31 + 2 x sectors per FAT, whatever number of FATs the
// boot sector states; the work region stays in memory, and the boot sectors
// and the FSInfo sector are left alone. The directory sectors the rebuild
// changed go first: until the FAT links them, the changes are unreachable.
#include "fat32/fat_writer32.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/pending_sectors.h"
#include "fat16/fat_area.h"
#include "fat32/fat32_layout.h"
#include "memory/byte_order.h"

int WriteFatImage32(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    if (WritePendingSectors(drive) != 0) return -1;
    // The count of sectors to write is a signed 32-bit number: one that reads
    // as negative writes nothing.
    const int32_t total = static_cast<int32_t>(2u * Get32(drive->BootArea, kBs32FatLength));
    return WriteFatArea(app, drive, kFat32ReservedSectors, total > 0 ? uint32_t(total) : 0u);
}
