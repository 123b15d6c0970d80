// STEPs 3 to 5 after a restore: the saved sectors go back exactly where they
// were read, through the drive's placement as START found it, and only
// inside the drive's own partition.
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_writer.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/restored_sectors.h"
#include "ui/progress.h"

namespace {

constexpr const char* kWriteCaption = "WRITING FAT DATA TO CURRENT\nLOGICAL DRIVE";

int BootFailure() {
    ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr("DOS BOOT SECTOR")});
    return -1;
}

int FatFailure() {
    ProcessGeneralMessages(kMsgFatWriteFailed, MsgWait, nullptr, {ArgStr("has NOT")});
    return -1;
}

// The partition-relative number of an absolute sector of the drive's disk;
// false when it lies before the partition.
bool Relative(const LogicalDrive* drive, uint32_t lba, uint32_t& sector) {
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid || lba < place.firstLba) return false;
    sector = lba - place.firstLba;
    return true;
}

// Every extra sector lies inside the partition; checked before any is written.
bool ExtrasInside(const LogicalDrive* drive, const RestoredSectors& r) {
    for (ListNode* n = r.Extras; n; n = n->next) {
        uint32_t s = 0;
        if (!Relative(drive, Payload<ExtraSector>(n)->Lba, s) || !AreaInsideVolume(drive, s, 1)) return false;
    }
    return true;
}

}  // namespace

int WriteRestoredPartitionSector(LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    // Where the chain walk read the drive's partition sector, and only there.
    if (drive->Restored->PartitionLba != PartitionSectorLba(drive)) {
        ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});
        return -1;
    }
    return WritePartitionSectorData(drive, drive->Restored->PartitionSector);
}

int WriteRestoredBootArea(LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    RestoredSectors& r = *drive->Restored;
    const uint8_t count = drive->FileSystemType == FsFat32 ? kBootAreaSectors : 1;
    uint32_t first = 0;
    if (!Relative(drive, r.VolumeLba, first) || !AreaInsideVolume(drive, first, count) ||
        (r.HasBackup && !AreaInsideVolume(drive, first + kRxBackupSector, kBootAreaSectors)))
        return BootFailure();
    if (WriteSectors(drive, first, count, r.BootArea) != 0) return BootFailure();
    if (r.HasBackup && WriteSectors(drive, first + kRxBackupSector, kBootAreaSectors, r.BackupArea) != 0)
        return BootFailure();
    return 0;
}

int WriteRestoredFat(AppRecord* app, LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    RestoredSectors& r = *drive->Restored;
    uint32_t first = 0;
    if (r.FatSectors != 0 && (!Relative(drive, r.FatLba, first) || !AreaInsideVolume(drive, first, r.FatSectors)))
        return FatFailure();
    if (!ExtrasInside(drive, r)) return FatFailure();

    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, kSectorSize)}) != 0) return -1;
    SetSharedProgressCaption(kWriteCaption);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;
    int result = 0;
    for (uint32_t i = 0; result == 0 && i < r.FatSectors; ++i) {
        UpdateProgress(window, i, r.FatSectors);
        if (MoveExt(app, buffer, r.FatHandle, kSectorSize, i * kSectorSize, FromExt) != 0) result = -1;
        else if (WriteSectors(drive, first + i, 1, buffer) != 0) result = FatFailure();
    }
    for (ListNode* n = r.Extras; result == 0 && n; n = n->next) {
        ExtraSector* extra = Payload<ExtraSector>(n);
        uint32_t s = 0;
        Relative(drive, extra->Lba, s);
        if (WriteSectors(drive, s, 1, extra->AsFound) != 0) result = FatFailure();
    }
    CloseProgress(window);
    FreeGroup({buffer});
    return result;
}
