// The drive's place on its disk, from the entry the sector mapping uses.
#include "disk/volume_place.h"

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"

// Computes a drive's absolute start and length from the entry the sector mapping uses, and tests
// areas against them. A start outside the geometry leaves the place invalid with length 0.
VolumePlace DriveVolumePlace(const LogicalDrive* drive) {
    VolumePlace place{false, 0, 0};
    if (!drive) return place;
    int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    if (e < 0) e = 0;
    const uint8_t* entry = PartEntry(drive->PartitionSector, static_cast<unsigned>(e));
    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    const uint32_t head = Get8(entry, kPeStartHead);
    const uint32_t heads = drive->Physical.Heads, perTrack = drive->Physical.SectorsPerTrack;
    if (heads == 0 || perTrack == 0 || start.sector == 0 || start.sector > perTrack || head >= heads) return place;
    // CHS sectors count from 1: cylinder 1, head 1, sector 1 with 255 heads and 63 sectors is
    // 16128.
    const uint64_t lba = (uint64_t(start.cylinder) * heads + head) * perTrack + start.sector - 1;
    if (lba > UINT32_MAX) return place;
    place.valid = true;
    place.firstLba = static_cast<uint32_t>(lba);
    place.sectors = Get32(entry, kPeTotalSectors);
    return place;
}

uint32_t PartitionSectorLba(const LogicalDrive* drive) {
    if (!drive) return 0;
    // Physical is the drive's own copy of the disk record, taken while ChainSector named this
    // sector.
    return drive->Physical.ChainSector;
}

bool AreaInsideVolume(const LogicalDrive* drive, uint32_t first, uint32_t count) {
    const VolumePlace place = DriveVolumePlace(drive);
    // Added in 64 bits, so a sum past 2^32 cannot wrap and pass.
    return place.valid && count > 0 && uint64_t(first) + count <= place.sectors;
}
