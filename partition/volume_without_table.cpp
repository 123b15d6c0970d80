// Sector 0 told apart: a partition sector, or the boot sector of a volume
// that fills the disk, and the working entry that places such a volume.
#include "partition/volume_without_table.h"

#include <cstring>

#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/fat_boot_sign.h"
#include "partition/partition_mend.h"
#include "partition/partition_validate.h"

namespace {

constexpr int kFamily12 = 12, kFamily32 = 32;
constexpr uint32_t kSmallFat16Below = 0x10000;  // a 16-bit total: the id of small FAT16 partitions
constexpr uint32_t kFat12ClusterLimit = 4085;   // fewer data clusters is FAT12
constexpr uint32_t kRootEntriesPerSector = 16;

// A volume of 16-bit FAT size with fewer clusters than FAT16 has is FAT12,
// whatever room its FAT leaves (mkfs.fat sizes a FAT12 generously).
bool HasFat12Clusters(const uint8_t* bs) {
    const uint64_t fatSectors = Get16(bs, kBsFatLength16);
    const uint64_t dataStart = Get16(bs, kBsReservedSectors) + Get8(bs, kBsFatCount) * fatSectors +
                               (Get16(bs, kBsRootEntries) + kRootEntriesPerSector - 1) / kRootEntriesPerSector;
    const uint64_t total = BpbTotalSectors(bs);
    const uint32_t perCluster = Get8(bs, kBsSectorsPerCluster);
    return fatSectors != 0 && perCluster != 0 && dataStart < total &&
           (total - dataStart) / perCluster < kFat12ClusterLimit;
}

// Some entry in use agrees with itself and with the disk, or marks a GPT: a
// table, whatever else the sector holds.
bool HoldsSoundEntry(const PhysicalDrive* p, const uint8_t* sector) {
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* e = PartEntry(sector, i);
        if (!EntryInUse(e)) continue;
        if (Get8(e, kPeSystemId) == kIdGptProtective || !(ValidatePartitionEntry(p, e, 0) & StatusDamaged))
            return true;
    }
    return false;
}

// The file-system label of a FAT12/FAT16 or a FAT32 boot sector.
bool HasFatLabel(const uint8_t* bs) {
    static constexpr char kFat[] = "FAT";
    return BytesEqual(bs, kBs16FsType, kFat, 3) || BytesEqual(bs, kBs32FsType, kFat, 3);
}

}  // namespace

SectorZeroKind ClassifySectorZero(const PhysicalDrive* p, const uint8_t* sector) {
    if (!p || !sector || !IsSoundJump(sector) || Get16(sector, kBsBytesPerSector) != kBsSectorBytes ||
        HoldsSoundEntry(p, sector))
        return SectorZeroKind::Table;
    if (HoldsFatVolume(sector, FoundVolumeReach(p)) && BpbFamily(sector) != 0) return SectorZeroKind::Volume;
    return HasFatLabel(sector) ? SectorZeroKind::NotPlaced : SectorZeroKind::Table;
}

void PlaceVolumeWithoutTable(const PhysicalDrive* p, const uint8_t* bootSector, uint8_t* working) {
    std::memset(working, 0, kSectorSize);
    const uint32_t total = BpbTotalSectors(bootSector);
    const int family = BpbFamily(bootSector);
    uint8_t id = family == kFamily32 ? kIdFat32 : total < kSmallFat16Below ? kIdFat16Small : kIdFat16;
    if (family == kFamily12 || HasFat12Clusters(bootSector)) id = kIdFat12;
    uint8_t* e = PartEntry(working, 0);
    PutChsField(p, e, false, 0);
    PutChsField(p, e, true, total - 1u);
    Put8(e, kPeSystemId, id);
    Put32(e, kPeRelativeSectors, 0);
    Put32(e, kPeTotalSectors, total);
}
