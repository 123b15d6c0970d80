// Single entries of a drive's FAT image, for either width: read and written
// by copy number, and the search for the next free cluster.
#pragma once
#include <cstdint>

#include "fat/fat_image.h"
#include "fat/fat_width.h"

// Moves one entry of `entryBytes` (2 or 4) between the image and `value`,
// the image's regions `fatSectors` long. 0 / -1 (the arena has shown its
// message; `value` is then as it was).
int MoveFatEntry(AppRecord* app, const LogicalDrive* drive, uint32_t fatSectors, unsigned entryBytes,
                 uint32_t cluster, uint16_t copy, uint32_t& value, bool write);

// The entry of `cluster` in `copy`; 0 when there is no drive or the move fails.
template <class W>
uint32_t GetFatEntry(AppRecord* app, const LogicalDrive* drive, uint32_t cluster, uint16_t copy) {
    if (!drive) return 0;
    uint32_t value = 0;
    return MoveFatEntry(app, drive, W::FatSectors(drive), W::kEntryBytes, cluster, copy, value, false) == 0 ? value
                                                                                                              : 0;
}

// 0 when the entry was written; -1 without a drive or when the move fails.
template <class W>
int SetFatEntry(AppRecord* app, const LogicalDrive* drive, uint32_t cluster, uint32_t value, uint16_t copy) {
    if (!drive) return -1;
    return MoveFatEntry(app, drive, W::FatSectors(drive), W::kEntryBytes, cluster, copy, value, true);
}

// The first free entry of `copy` after `start`, below the drive's cluster
// count; 0 when there is none.
template <class W>
uint32_t NextFreeCluster(AppRecord* app, const LogicalDrive* drive, uint32_t start, uint16_t copy) {
    if (!drive) return 0;
    using Index = typename W::SearchIndex;
    const Index bound = static_cast<Index>(W::ClusterCount(drive));
    for (Index c = static_cast<Index>(start + 1u); c < bound; ++c)
        if (GetFatEntry<W>(app, drive, uint32_t(c), copy) == W::kFree) return uint32_t(c);
    return 0;
}
