// The FSInfo figures of a FAT32 drive against its FAT as START read it.
#include "fat32/fsinfo_check.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fat/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"

void CheckFsInfoFigures(LogicalDrive* drive) {
    if (!drive) return;
    drive->FsInfoChecked = drive->FsInfoWrong = false;
    // A boot area START rebuilt holds figures no one wrote to the disk.
    if ((drive->BootStatus & StatusRepairPending) || !HasFsInfoSector(drive)) return;
    const FreeClusterFigures counted = CountFreeClustersOfImage32(gApp, drive);
    if (counted.freeCount == kFsiUnknown) return;  // the image could not be read
    const uint8_t* info = drive->BootAreaAsFound + kBootAreaFsInfo;
    drive->FsInfoFreeCount = Get32(info, kFsiFreeCount);
    drive->FsInfoNextFree = Get32(info, kFsiNextFree);
    drive->CountedFree = counted.freeCount;
    drive->CountedFirstFree = counted.firstFree;
    drive->FsInfoChecked = true;
    const uint64_t last = uint64_t(DataClusterCount32(drive)) + kFat32FirstCluster - 1;
    const uint32_t hint = drive->FsInfoNextFree;
    const bool freeWrong = drive->FsInfoFreeCount != kFsiUnknown && drive->FsInfoFreeCount != counted.freeCount;
    const bool hintWrong = hint != kFsiUnknown && (hint < kFat32FirstCluster || hint > last);
    drive->FsInfoWrong = freeWrong || hintWrong;
}
