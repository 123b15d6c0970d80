// The FAT image of a FAT16 drive: loading both FAT copies into one
// extended-memory block, single-entry access by copy number, the places of
// the FAT area, the root and the clusters as the drive's boot sector gives
// them, and the free-cluster search.
#include "fat16/fat_image16.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "fat/fat16_layout.h"
#include "fat/fat_area.h"
#include "fat/fat_entries.h"

namespace {

// The reserved sector and root directory of a rebuilt boot sector, as the
// FAT size of one is reckoned.
constexpr uint32_t kRebuiltSectorsBeforeData = 1 + kFat16RootSectors;
constexpr uint32_t kRootEntriesPerSector = 16;

uint8_t SectorsPerCluster(const LogicalDrive* d) { return Get8(d->BootArea, kBsSectorsPerCluster); }
uint8_t FatCount(const LogicalDrive* d) { return Get8(d->BootArea, kBsFatCount); }
uint16_t RootEntries(const LogicalDrive* d) { return Get16(d->BootArea, kBsRootEntries); }
uint16_t Reserved(const LogicalDrive* d) { return Get16(d->BootArea, kBsReservedSectors); }
uint16_t Total16(const LogicalDrive* d) { return Get16(d->BootArea, kBsTotalSectors16); }
uint32_t Total32(const LogicalDrive* d) { return Get32(d->BootArea, kBsTotalSectors32); }

}  // namespace

uint16_t FatSectors16(const LogicalDrive* drive) { return static_cast<uint16_t>(Fat16Width::FatSectors(drive)); }

int16_t LoadFatImage16(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive) return -1;
    const uint16_t fatSectors = FatSectors16(drive);
    // The count of sectors to read is kept to 16 bits.
    return LoadFatArea(app, drive, FatAreaSector16(drive), fatSectors, static_cast<uint16_t>(2u * fatSectors));
}

uint16_t GetFatEntry16(AppRecord* app, LogicalDrive* drive, uint16_t cluster, uint16_t copy) {
    return static_cast<uint16_t>(GetFatEntry<Fat16Width>(app, drive, cluster, copy));
}

int SetFatEntry16(AppRecord* app, LogicalDrive* drive, uint16_t cluster, uint16_t value, uint16_t copy) {
    return SetFatEntry<Fat16Width>(app, drive, cluster, value, copy);
}

uint32_t FatAreaSector16(const LogicalDrive* drive) { return Reserved(drive); }

uint32_t FatAreaSectors16(const LogicalDrive* drive) {
    return uint32_t(FatSectors16(drive)) * std::min<uint32_t>(FatCount(drive), kFat16FatCount);
}

uint32_t RootDirectorySectors16(const LogicalDrive* drive) {
    return (uint32_t(RootEntries(drive)) + kRootEntriesPerSector - 1) / kRootEntriesPerSector;
}

uint32_t RootDirectorySector16(const LogicalDrive* drive) {
    return Reserved(drive) + uint32_t(FatCount(drive)) * FatSectors16(drive);
}

uint32_t DataAreaSector16(const LogicalDrive* drive) {
    return RootDirectorySector16(drive) + RootDirectorySectors16(drive);
}

uint16_t DataClusterCount16(const LogicalDrive* drive) {
    const uint32_t perCluster = SectorsPerCluster(drive);
    if (perCluster == 0) return 0;  // no cluster can be placed
    const uint32_t total = BpbTotalSectors(drive->BootArea);
    const uint32_t used = DataAreaSector16(drive);
    if (used >= total) return 0;  // no data area
    return static_cast<uint16_t>((total - used) / perCluster);
}

uint32_t ClusterToSector16(const LogicalDrive* drive, uint16_t cluster) {
    return DataAreaSector16(drive) +
           uint32_t(SectorsPerCluster(drive)) * (uint32_t(cluster) - kFat16FirstCluster);
}

uint16_t FatSizeForVolume16(const LogicalDrive* drive) {
    const uint32_t perCluster = SectorsPerCluster(drive);
    if (perCluster == 0) return 0;  // no cluster size: no FAT to size
    uint32_t total = Total32(drive) != 0 ? Total32(drive) : Total16(drive);
    total -= kRebuiltSectorsBeforeData;
    uint32_t clusters = total / perCluster + (total % perCluster != 0 ? 1u : 0u);
    clusters -= (2u * (clusters / kFat16EntriesPerSector)) / perCluster;
    const uint32_t sectors =
        clusters / kFat16EntriesPerSector + (clusters % kFat16EntriesPerSector != 0 ? 1u : 0u);
    return static_cast<uint16_t>(sectors);
}

uint16_t NextFreeCluster16(AppRecord* app, LogicalDrive* drive, uint16_t start, uint16_t copy) {
    return static_cast<uint16_t>(NextFreeCluster<Fat16Width>(app, drive, start, copy));
}

uint32_t Fat16Width::FixedRootSector(const LogicalDrive* d) { return RootDirectorySector16(d); }
uint32_t Fat16Width::FirstCluster(const uint8_t* entry) { return Get16(entry, kDeStart); }
uint32_t Fat16Width::ClusterCount(const LogicalDrive* d) { return DataClusterCount16(d); }
uint32_t Fat16Width::ClusterSector(const LogicalDrive* d, uint32_t cluster) {
    return ClusterToSector16(d, static_cast<uint16_t>(cluster));
}
int16_t Fat16Width::LoadImage(AppRecord* app, LogicalDrive* d) { return LoadFatImage16(app, d); }
