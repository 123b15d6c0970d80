// STEP 4: the rebuilt boot area goes to the partition's first sectors; a
// FAT32 area also to its backup at sector 6, with FSInfo figures that claim
// nothing, when its reserved sectors hold one.
#include "bootsector/boot_writer.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/write_guard.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

namespace {

constexpr char kWhatFailed[] = "DOS BOOT SECTOR";
constexpr uint32_t kBootSector = 0;
constexpr uint32_t kBackupNextFree = 2;

int ReportWriteFailure() {
    ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr(kWhatFailed)});
    return -1;
}

}  // namespace

int WriteBootSector16(LogicalDrive* drive) {
    if (!drive) return -1;
    // Nothing goes outside the drive's own partition.
    if (!AreaInsideVolume(drive, kBootSector, 1)) return ReportWriteFailure();
    if (WriteSectors(drive, kBootSector, 1, drive->BootArea) != 0) return ReportWriteFailure();
    return 0;
}

BootAreaWrite32 BootAreaWriteOf32(const LogicalDrive* drive) {
    // The boot area and its backup are written only inside the reserved
    // sectors (whatever lies after them belongs to the first FAT).
    const uint32_t reserved = Get16(drive->BootArea, kBsReservedSectors);
    return {static_cast<uint8_t>(std::min<uint32_t>(reserved, kBootAreaSectors)),
            Get16(drive->BootArea, kBs32BackupBoot) == kFat32BackupBootNumber &&
                reserved >= kFat32BackupBootNumber + kBootAreaSectors};
}

int WriteBootArea32(LogicalDrive* drive) {
    if (!drive) return -1;
    if ((drive->BootStatus & StatusRepairPending) == 0) return 0;
    // Inside the drive's own partition, or nothing is written.
    const BootAreaWrite32 area = BootAreaWriteOf32(drive);
    const uint8_t primary = area.primarySectors;
    const bool backup = area.backup;
    if (primary == 0 || !AreaInsideVolume(drive, kBootSector, primary) ||
        (backup && !AreaInsideVolume(drive, kFat32BackupBootNumber, kBootAreaSectors)))
        return ReportWriteFailure();
    if (AreaHoldsOtherVolume(drive, kBootSector, primary) ||
        (backup && AreaHoldsOtherVolume(drive, kFat32BackupBootNumber, kBootAreaSectors)))
        return -1;
    if (WriteSectors(drive, kBootSector, primary, drive->BootArea) != 0) return ReportWriteFailure();
    if (!backup) return 0;

    // The backup carries neutral FSInfo figures; memory keeps the computed ones.
    uint8_t* info = drive->BootArea + kBootAreaFsInfo;
    const uint32_t freeCount = Get32(info, kFsiFreeCount);
    const uint32_t nextFree = Get32(info, kFsiNextFree);
    Put32(info, kFsiFreeCount, kFsiUnknown);
    Put32(info, kFsiNextFree, kBackupNextFree);
    const int written = WriteSectors(drive, kFat32BackupBootNumber, kBootAreaSectors, drive->BootArea);
    Put32(info, kFsiFreeCount, freeCount);
    Put32(info, kFsiNextFree, nextFree);
    if (written != 0) return ReportWriteFailure();
    return 0;
}
