// The reads of boot-area validation: the boot area itself (three sectors in
// one BIOS call at the partition's start, sector by sector when that call
// fails) and the FAT32 backup boot area.
#include <cstring>

#include "bootsector/boot_validate.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"

StatusWord ReadBootArea(LogicalDrive* drive) {
    const uint8_t* entry = DriveEntry(drive);
    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    DiskRequest request{};
    request.drive = static_cast<uint8_t>(drive->Physical.BiosDrive);
    request.count = kBootAreaSectors;
    request.cylinder = start.cylinder;
    request.sector = start.sector;
    request.head = Get8(entry, kPeStartHead);
    StatusWord findings = 0;
    // A bad sector among the three does not make a readable boot sector
    // unreadable: they are read one by one when the single call fails.
    if (BiosDiskCall(kBiosRead, &request, drive->BootArea) != 0 && ReadBootSectors(drive, 0, drive->BootArea) != 0)
        findings = BootUnreadable;
    // The snapshot for the rescue floppy: whatever the read left, even on failure.
    std::memcpy(drive->BootAreaAsFound, drive->BootArea, kBootAreaSize);
    return findings;
}

int ReadBootSectors(LogicalDrive* drive, uint32_t first, uint8_t* area) {
    if (ReadSectors(drive, first, kBootAreaSectors, area) == 0) return 0;
    std::memset(area, 0, kBootAreaSize);
    int result = 0;
    for (uint32_t s = 0; s < kBootAreaSectors; ++s)
        if (ReadSectors(drive, first + s, 1, area + s * kSectorSize) != 0) {
            std::memset(area + s * kSectorSize, 0, kSectorSize);
            if (s == 0) result = -1;
        }
    return result;
}

int CheckBackupBootSector(LogicalDrive* drive) {
    const uint8_t* primary = drive->BootArea;
    const uint16_t backupSector = Get16(primary, kBs32BackupBoot);
    if (backupSector == kFat32NoBackupBoot) return 0;
    uint8_t* backup = nullptr;
    if (AllocGroup({Slot(backup, kBootAreaSize)}) != 0) return -1;
    int result = 0;
    if (ReadSectors(drive, backupSector, kBootAreaSectors, backup) == 0) {
        const bool same = Get32(primary, kBs32FatLength) == Get32(backup, kBs32FatLength) &&
                          Get16(primary, kBs32BackupBoot) == Get16(backup, kBs32BackupBoot) &&
                          Get16(primary, kBs32VolumeId) == Get16(backup, kBs32VolumeId) &&
                          Get32(primary, kBs32RootCluster) == Get32(backup, kBs32RootCluster) &&
                          Get8(primary, kBsSectorsPerCluster) == Get8(backup, kBsSectorsPerCluster);
        result = same ? 0 : -1;
    }
    // An unreadable backup is no finding.
    FreeGroup({backup});
    return result;
}

int CopyVolumeIdFromBackup(LogicalDrive* drive) {
    uint8_t* backup = nullptr;
    if (AllocGroup({Slot(backup, kBootAreaSize)}) != 0) return -1;
    int result = -1;
    if (ReadSectors(drive, kFat32BackupBootNumber, kBootAreaSectors, backup) == 0) {
        Put32(drive->BootArea, kBs32VolumeId, Get32(backup, kBs32VolumeId));
        result = 0;
    }
    FreeGroup({backup});
    return result;
}
