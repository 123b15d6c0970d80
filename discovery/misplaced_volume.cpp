// The volume found inside a partition, past its start, and the drive left as
// it is for it.
#include "discovery/misplaced_volume.h"

#include <algorithm>
#include <cstring>

#include "bootsector/layout_evidence.h"
#include "core/app_record.h"
#include "core/drive_letter.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "disk/volume_place.h"
#include "memory/alloc.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"

namespace {

// Where a FAT follows its boot sector: past the most reserved sectors a
// formatter gives a FAT16 or FAT32 volume by default.
constexpr uint32_t kFatHeadSectors = 64;
// How far in such a volume is looked for: the first 2 MB and a track, which
// holds the 1 MB start today's partitioners give and a cylinder of the old ones.
constexpr uint32_t kSearchSectors = 4096 + 64;

// The partition's own first sectors hold a volume: its boot sector, or the
// head of a FAT right behind a lost one.
bool StartHoldsVolume(LogicalDrive* drive, uint32_t sectors, uint8_t* scratch) {
    if (ReadSectors(drive, 0, 1, scratch) == 0 && HoldsFatVolume(scratch, sectors)) return true;
    const uint32_t last = std::min(kFatHeadSectors, sectors);
    for (uint32_t s = 1; s < last; ++s)
        if (ReadSectors(drive, s, 1, scratch) == 0 && (IsFatHeadSector(scratch, true) || IsFatHeadSector(scratch, false)))
            return true;
    return false;
}

}  // namespace

uint32_t VolumeInsidePartition(LogicalDrive* drive) {
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid || place.sectors < 2) return 0;
    uint8_t* scratch = nullptr;
    if (AllocGroup({Slot(scratch, kSectorSize)}) != 0) return 0;
    uint32_t found = 0;
    if (!StartHoldsVolume(drive, place.sectors, scratch) &&
        FatVolumeInArea(drive, 1, std::min(kSearchSectors, place.sectors - 1), &found) == 0 && found != 0) {
        // Only a volume that the disk can hold counts (a blind rebuild may
        // end the partition before the volume's own end).
        const uint64_t reach = FoundVolumeReach(&drive->Physical);
        const uint64_t room = reach > found ? reach - found : 0;
        if (ReadSectors(drive, found - place.firstLba, 1, scratch) != 0 || !HoldsFatVolume(scratch, room)) found = 0;
    }
    FreeGroup({scratch});
    return found;
}

void LeaveMisplacedDriveAlone(LogicalDrive* drive, uint32_t volumeLba) {
    std::memcpy(drive->PartitionSector, drive->PartitionSectorAsFound, kSectorSize);
    drive->PartitionStatus =
        (drive->PartitionStatus & ~(StatusDamaged | StatusRepairPending)) | PartLeftAlone | PartVolumeInside;
    drive->BootStatus = 0;
    drive->FatStatus = 0;
    ProcessGeneralMessages(kMsgVolumeInsidePartition, MsgWait, nullptr,
                           {ArgChar(DriveLetter(drive)), ArgLong(volumeLba)});
}
