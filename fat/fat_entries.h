// Single entries of a drive's FAT image, for either width: read and written
// by copy number, and the search for the next free cluster.
#pragma once
#include <array>
#include <cstdint>

#include "core/boot_sector_layout.h"
#include "fat/fat_image.h"
#include "fat/fat_width.h"
#include "memory/ext_arena.h"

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

// The link a walk of the tree follows from `cluster`: copy 1's, or copy
// 2's where copy 1 holds the cluster free or bad, a chain broken there (as
// a zeroed or cut copy 1 leaves it) that copy 2 still holds.
template <class W>
uint32_t TreeLink(AppRecord* app, const LogicalDrive* drive, uint32_t cluster) {
    const uint32_t one = GetFatEntry<W>(app, drive, cluster, PrimaryFat);
    return one != W::kFree && !W::IsBad(one) ? one : GetFatEntry<W>(app, drive, cluster, SecondaryFat);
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

// Entries of a drive's image for a walk that reads them one by one: the
// sector of each copy an entry lies in is read once and served again while
// the image block has not changed since. An entry it cannot serve that way
// (outside the block, or no block listed) is read alone as GetFatEntry
// reads it, with the same messages when that fails. Lives for one walk.
template <class W>
class FatEntryReader {
public:
    FatEntryReader(AppRecord* app, const LogicalDrive* drive) : app_(app), drive_(drive) {}

    uint32_t Get(uint32_t cluster, uint16_t copy) {
        if (!drive_) return 0;
        const uint32_t at = cluster * W::kEntryBytes + FatCopyOffset(W::FatSectors(drive_), copy);
        const uint32_t sector = at / kBsSectorBytes;
        Window& w = windows_[copy == SecondaryFat ? 1 : copy == WorkFat ? 2 : 0];
        const uint16_t handle = drive_->FatImageHandle;
        const uint64_t changes = Changes();
        if (!w.held || w.sector != sector || w.handle != handle || w.changes != changes) {
            w.held = false;
            const ExtBlockRecord* block = handle != 0 ? FindExtBlock(app_, handle) : nullptr;
            if (!block || uint64_t(sector + 1u) * kBsSectorBytes > uint64_t(block->end) - block->start)
                return GetFatEntry<W>(app_, drive_, cluster, copy);
            if (MoveFatImage(app_, drive_, w.bytes.data(), kBsSectorBytes, sector * kBsSectorBytes, FromExt) != 0)
                return 0;
            w.held = true;
            w.sector = sector;
            w.handle = handle;
            w.changes = changes;
        }
        return W::Read(w.bytes.data() + at % kBsSectorBytes);
    }

private:
    struct Window {
        bool held = false;
        uint32_t sector = 0;
        uint16_t handle = 0;
        uint64_t changes = 0;
        std::array<uint8_t, kBsSectorBytes> bytes{};
    };
    // The image's count and its mirror map's (which decides what copy 2
    // reads): the sum stays the same only while both do.
    uint64_t Changes() const {
        return ExtBlockChanges(drive_->FatImageHandle) +
               (drive_->FatMirrorMap != 0 ? ExtBlockChanges(drive_->FatMirrorMap) : 0u);
    }
    AppRecord* app_;
    const LogicalDrive* drive_;
    std::array<Window, 3> windows_{};
};
