// The FAT image of a FAT32 drive: loading both FAT copies into one
// extended-memory block, 32-bit entry access by copy number, the places of
// the FAT area and the clusters as the boot sector gives them, the FAT size
// of a rebuilt boot sector, the free-cluster searches and the first-cluster
// fields of a directory entry.
#include "fat32/fat_image32.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "fat/fat32_layout.h"
#include "fat/fat_area.h"
#include "fat/fat_entries.h"
#include "ui/progress.h"

namespace {

// These two scans refresh their window only at every 50th cluster, unlike
// the scans that skip each 50th (RefreshesAt).
constexpr uint32_t kRefreshOnlyEvery = 50;

uint8_t SectorsPerCluster(const LogicalDrive* d) { return Get8(d->BootArea, kBsSectorsPerCluster); }
uint8_t FatCount(const LogicalDrive* d) { return Get8(d->BootArea, kBsFatCount); }
uint32_t Total32(const LogicalDrive* d) { return Get32(d->BootArea, kBsTotalSectors32); }
uint32_t FatSectors32(const LogicalDrive* d) { return Fat32Width::FatSectors(d); }
uint32_t Reserved(const LogicalDrive* d) { return Get16(d->BootArea, kBsReservedSectors); }

// Opens a progress window and hands it back, or null when it could not be
// opened (the later updates and the close then do nothing).
ProgressWindow* Open(ProgressWindow& window) { return OpenProgress(&window) == 0 ? &window : nullptr; }

}  // namespace

int16_t LoadFatImage32(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive) return -1;
    const uint32_t fatSectors = FatSectors32(drive);
    // The count of sectors to read is a signed 32-bit number: one that reads
    // as negative reads nothing.
    const int32_t total = static_cast<int32_t>(2u * fatSectors);
    return LoadFatArea(app, drive, FatAreaSector32(drive), fatSectors, total > 0 ? uint32_t(total) : 0u);
}

uint32_t GetFatEntry32(AppRecord* app, LogicalDrive* drive, uint32_t cluster, uint16_t copy) {
    return GetFatEntry<Fat32Width>(app, drive, cluster, copy);
}

int SetFatEntry32(AppRecord* app, LogicalDrive* drive, uint32_t cluster, uint32_t value, uint16_t copy) {
    return SetFatEntry<Fat32Width>(app, drive, cluster, value, copy);
}

uint32_t FatAreaSector32(const LogicalDrive* drive) { return Reserved(drive); }

uint32_t FatAreaSectors32(const LogicalDrive* drive) {
    return FatSectors32(drive) * std::min<uint32_t>(FatCount(drive), kFat32FatCount);
}

uint32_t DataAreaSector32(const LogicalDrive* drive) {
    return Reserved(drive) + uint32_t(FatCount(drive)) * FatSectors32(drive);
}

uint32_t DataClusterCount32(const LogicalDrive* drive) {
    const uint32_t perCluster = SectorsPerCluster(drive);
    if (perCluster == 0) return 0;  // no cluster can be placed
    const uint32_t used = DataAreaSector32(drive);
    if (used >= Total32(drive)) return 0;  // no data area
    return (Total32(drive) - used) / perCluster;
}

uint32_t ClusterToSector32(const LogicalDrive* drive, uint32_t cluster) {
    return DataAreaSector32(drive) + uint32_t(SectorsPerCluster(drive)) * (cluster - kFat32FirstCluster);
}

uint32_t FatSizeForVolume32(uint32_t totalSectors, uint8_t sectorsPerCluster) {
    const uint32_t perCluster = sectorsPerCluster;
    if (perCluster == 0) return 0;  // no cluster size: no FAT to size
    const uint32_t total = totalSectors - kFat32ReservedSectors;
    uint32_t clusters = total / perCluster + (total % perCluster != 0 ? 1u : 0u);
    clusters -= (clusters / kFat32EntriesPerSector) / perCluster;
    return clusters / kFat32EntriesPerSector + (clusters % kFat32EntriesPerSector != 0 ? 1u : 0u);
}

uint32_t NextFreeCluster32(AppRecord* app, LogicalDrive* drive, uint32_t start, uint16_t copy) {
    return NextFreeCluster<Fat32Width>(app, drive, start, copy);
}

uint32_t CountFreeClusters32(LogicalDrive* drive) {
    if (!drive) return 0;
    const int32_t count = static_cast<int32_t>(DataClusterCount32(drive));
    uint32_t result = 2;
    ProgressWindow* window = Open(progress::freeClusters);
    for (int32_t c = 2; c < count; ++c) {
        if (uint32_t(c) % kRefreshOnlyEvery == 0) UpdateProgress(window, uint32_t(c), uint32_t(count));
        if (GetFatEntry32(gApp, drive, uint32_t(c), PrimaryFat) == kFat32Free) ++result;
    }
    CloseProgress(window);
    return result;
}

uint32_t LastUsedCluster32(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return 1;
    const uint32_t count = DataClusterCount32(drive);
    int32_t n = static_cast<int32_t>(count);
    uint32_t i = 0;
    ProgressWindow* window = Open(progress::lastCluster);
    while (n >= 2) {
        if (i % kRefreshOnlyEvery == 0) UpdateProgress(window, i, count);
        if (GetFatEntry32(app, drive, uint32_t(n), PrimaryFat) != kFat32Free) break;
        --n;
        ++i;
    }
    CloseProgress(window);
    // A count below 2 (or one that reads as negative) names no cluster.
    return n >= 2 ? uint32_t(n) : 1u;
}

bool IsFatLink32(uint32_t value) { return Fat32Width::IsLink(value); }

uint32_t Fat32Width::FirstCluster(const uint8_t* entry) { return GetFirstCluster32(entry); }
uint32_t Fat32Width::ClusterCount(const LogicalDrive* d) { return DataClusterCount32(d); }
uint32_t Fat32Width::ClusterSector(const LogicalDrive* d, uint32_t cluster) { return ClusterToSector32(d, cluster); }
int16_t Fat32Width::LoadImage(AppRecord* app, LogicalDrive* d) { return LoadFatImage32(app, d); }
