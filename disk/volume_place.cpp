// The drive's place on its disk, from the entry the sector mapping uses.
#include "disk/volume_place.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/chs.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "memory/alloc.h"

namespace {

constexpr uint32_t kSectorsPerMb = 2048;

}  // namespace

VolumePlace DriveVolumePlace(const LogicalDrive* drive) {
    VolumePlace place{false, 0, 0};
    if (!drive) return place;
    const uint8_t* entry = DriveEntry(drive);
    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    const uint32_t head = Get8(entry, kPeStartHead);
    const uint32_t heads = drive->Physical.Heads, perTrack = drive->Physical.SectorsPerTrack;
    if (heads == 0 || perTrack == 0 || start.sector == 0 || start.sector > perTrack || head >= heads) return place;
    const uint64_t lba = ChsToLba(start.cylinder, head, start.sector, heads, perTrack);
    if (lba > UINT32_MAX) return place;
    place.valid = true;
    place.firstLba = static_cast<uint32_t>(lba);
    place.sectors = Get32(entry, kPeTotalSectors);
    return place;
}

uint32_t PartitionSectorLba(const LogicalDrive* drive) {
    if (!drive) return 0;
    return drive->Physical.ChainSector;
}

bool ReachesPastChs(const LogicalDrive* drive) {
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid) return false;
    // The volume's own length where its boot sector gives one: the rest of a
    // longer partition is never read.
    const uint32_t total = BpbTotalSectors(drive->BootArea);
    const uint32_t sectors = total != 0 ? total : place.sectors;
    const PhysicalDrive& p = drive->Physical;
    const uint64_t cylinders = uint64_t(p.MaxCylinder < kMaxChsCylinder ? p.MaxCylinder : kMaxChsCylinder) + 1;
    return uint64_t(place.firstLba) + sectors > cylinders * p.SectorsPerCylinder;
}

bool AreaInsideVolume(const LogicalDrive* drive, uint32_t first, uint32_t count) {
    const VolumePlace place = DriveVolumePlace(drive);
    return place.valid && count > 0 && uint64_t(first) + count <= place.sectors;
}

int FatVolumeInArea(LogicalDrive* drive, uint32_t first, uint32_t count, uint32_t* volume) {
    *volume = 0;
    const VolumePlace place = DriveVolumePlace(drive);
    const uint32_t perTrack = drive ? drive->Physical.SectorsPerTrack : 0;
    if (!place.valid || perTrack == 0 || count == 0) return 0;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kBsSectorBytes)}) != 0) return -1;
    const bool fat32 = drive->FileSystemType == FsFat32;
    uint32_t found = 0;
    for (uint64_t rel = first; rel < uint64_t(first) + count && found == 0; ++rel) {
        const uint64_t lba = place.firstLba + rel;
        if (lba % perTrack != 0 && lba % kSectorsPerMb != 0) continue;
        if (rel == 0 || (fat32 && rel == kFat32BackupBootNumber) || lba > UINT32_MAX) continue;
        if (ReadSectors(drive, static_cast<uint32_t>(rel), 1, bs) == 0 && HoldsFatVolume(bs, UINT64_MAX))
            found = static_cast<uint32_t>(lba);
    }
    FreeGroup({bs});
    *volume = found;
    return 0;
}
