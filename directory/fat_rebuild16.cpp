// STEP 2 on a FAT16 drive (codes 16 and 32): the work FAT built from the
// directory tree, from the fixed root down, then copied over both FAT
// copies of the image.
#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry.h"
#include "directory/fat_rebuild.h"
#include "directory/rebuild_walker.h"
#include "disk/bios_disk.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_image16.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "messages/message.h"

namespace {

constexpr int16_t kMsgBuildingTree = 10;
constexpr uint32_t kRootEntriesPerSector = kBsSectorBytes / kDirEntrySize;

uint32_t ClusterCount(const LogicalDrive* d) { return DataClusterCount16(d); }
uint16_t Work(AppRecord* app, LogicalDrive* d, uint16_t c) { return GetFatEntry16(app, d, c, WorkFat); }
uint16_t FirstCluster(const uint8_t* e) { return Get16(e, kDeStart); }

bool UsableLink(uint16_t v, uint32_t limit, bool limitIncluded) {
    if (v < kFat16FirstCluster || v >= kFat16LinkMax) return false;
    return limitIncluded ? v <= limit : v < limit;
}

uint16_t NextDirectoryCluster16(AppRecord* app, const RebuildWalker* w) {
    LogicalDrive* d = w->ownerDrive;
    const uint32_t n = ClusterCount(d);
    const uint16_t cluster = static_cast<uint16_t>(w->cluster);
    const uint16_t p = GetFatEntry16(app, d, cluster, PrimaryFat);
    if (UsableLink(p, n, true)) return p;
    const uint16_t s = GetFatEntry16(app, d, cluster, SecondaryFat);
    if (UsableLink(s, n, true)) return s;
    return kFat16Eoc;
}

// The link the walk gives the current cluster: its next cluster, or end of
// chain when that one is the cluster itself or already linked in this run.
uint16_t LinkDirectoryCluster16(AppRecord* app, RebuildWalker* w) {
    LogicalDrive* d = w->ownerDrive;
    const uint16_t cluster = static_cast<uint16_t>(w->cluster);
    uint16_t x = NextDirectoryCluster16(app, w);
    if (x != kFat16Eoc && (x == cluster || Work(app, d, x) != kFat16Free)) x = kFat16Eoc;
    SetFatEntry16(app, d, cluster, x, WorkFat);
    return x;
}

// A subdirectory is walked only when its first cluster is a cluster of the
// volume not yet linked in this run (bounds ancestor and repeated entries).
bool MayWalkDirectory16(AppRecord* app, LogicalDrive* d, uint16_t first) {
    if (first < kFat16FirstCluster || uint32_t(first) > ClusterCount(d) + 1) return false;
    return Work(app, d, first) == kFat16Free;
}

void RebuildFileChain16(AppRecord* app, LogicalDrive* d, const uint8_t* entry) {
    uint16_t c = FirstCluster(entry);
    const uint32_t size = Get32(entry, kDeSize);
    if (c <= 1 || size == 0) return;
    const uint32_t n = ClusterCount(d);
    if (n == 0 || c > n + 1) return;  // no cluster of this volume
    const uint16_t b = static_cast<uint16_t>(WalkerSectorsPerCluster(d) * Get16(d->BootArea, kBsBytesPerSector));
    if (b == 0) return;
    uint16_t k = static_cast<uint16_t>(size / b);
    if (k > n) k = static_cast<uint16_t>(n);  // never more links than clusters
    uint16_t prev = c;
    for (uint16_t i = 0; i < k; ++i) {
        const uint16_t w = Work(app, d, c);
        // A cluster already in a chain of this run is not relinked: the file
        // shares it and its chain stops there.
        if (w >= 2) return;
        const uint16_t p = GetFatEntry16(app, d, c, PrimaryFat);
        const uint16_t s = GetFatEntry16(app, d, c, SecondaryFat);
        // A link into the cluster itself or into one already in a chain of
        // this run would loop or share: it counts as unusable.
        auto fresh = [&](uint16_t v) { return v != c && Work(app, d, v) == kFat16Free; };
        uint16_t next;
        if (UsableLink(p, n, false) && fresh(p)) {
            next = p;
        } else if (UsableLink(s, n, false) && fresh(s)) {
            next = s;
        } else {
            next = NextFreeCluster16(app, d, c, WorkFat);
            if (next == 0) {
                SetFatEntry16(app, d, c, kFat16Eoc, WorkFat);  // no free cluster left
                return;
            }
        }
        SetFatEntry16(app, d, c, next, WorkFat);
        prev = c;
        c = next;
    }
    if (size % b == 0) {
        SetFatEntry16(app, d, prev, kFat16Eoc, WorkFat);  // the loop went one link too far
        return;
    }
    if (Work(app, d, c) >= 2) return;
    SetFatEntry16(app, d, c, kFat16Eoc, WorkFat);
}

int WalkDirectory16(AppRecord* app, const RebuildWalker* parent);

void ScanDirectoryCluster16(AppRecord* app, RebuildWalker* w) {
    for (uint16_t i = 0; i < w->entriesPerCluster; ++i) {
        const uint8_t* e = LoadWalkerEntry(w, i);
        if (IsLongNameSlot(e) || e[kDeName] == kDeDeleted || (e[kDeAttr] & kAttrVolume)) continue;
        if (e[kDeName] == kDeEndOfDirectory) return;
        if (e[kDeName] == kDeDot) continue;
        uint32_t findings = 0;
        CheckDirEntry16(e, findings);
        if (findings != 0) continue;
        if (e[kDeAttr] & kAttrDirectory) {
            if (MayWalkDirectory16(app, w->ownerDrive, FirstCluster(e))) WalkDirectory16(app, w);
        } else {
            RebuildFileChain16(app, w->ownerDrive, e);
        }
    }
}

int WalkDirectory16(AppRecord* app, const RebuildWalker* parent) {
    LogicalDrive* d = parent->ownerDrive;
    RebuildWalker* w = MakeWalker(d, WalkerClusterBytes(d), parent);
    if (!w) return -1;
    w->cluster = FirstCluster(parent->entry);
    int result = 0;
    // A linked cluster is never taken again: at most every cluster once.
    const uint32_t bound = ClusterCount(d) + 2u;
    for (uint32_t step = 0; step < bound; ++step) {
        const uint16_t cluster = static_cast<uint16_t>(w->cluster);
        w->clusterSector = ClusterToSector16(d, cluster);
        if (ReadSectors(d, w->clusterSector, static_cast<uint8_t>(w->sectorsPerCluster), w->clusterBuffer) != 0) {
            SetFatEntry16(app, d, cluster, kFat16Eoc, WorkFat);  // the chain ends where it cannot be read
            result = -1;
            break;
        }
        const uint16_t next = LinkDirectoryCluster16(app, w);
        ScanDirectoryCluster16(app, w);
        if (next == kFat16Eoc) break;
        if (Work(app, d, next) != kFat16Free) {
            SetFatEntry16(app, d, cluster, kFat16Eoc, WorkFat);  // a file here took the next one meanwhile
            break;
        }
        w->cluster = next;
    }
    ReleaseWalker(w);
    return result;
}

// The fixed root: its entries get no entry check and dotted names are not
// passed over.
void WalkRootDirectory16(AppRecord* app, RebuildWalker* root, uint16_t rootEntries) {
    LogicalDrive* d = root->ownerDrive;
    const uint8_t sectors = static_cast<uint8_t>(rootEntries / kRootEntriesPerSector);
    if (ReadSectors(d, RootDirectorySector16(d), sectors, root->clusterBuffer) != 0) return;
    for (uint16_t i = 0; i < rootEntries; ++i) {
        const uint8_t* e = LoadWalkerEntry(root, i);
        if (e[kDeName] == kDeEndOfDirectory) return;
        if (IsLongNameSlot(e) || (e[kDeAttr] & kAttrVolume) || e[kDeName] == kDeDeleted) continue;
        if (e[kDeAttr] & kAttrDirectory) {
            if (MayWalkDirectory16(app, d, FirstCluster(e))) WalkDirectory16(app, root);
        } else {
            RebuildFileChain16(app, d, e);
        }
    }
}

}  // namespace

void RebuildFat16(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive || drive->FatImageHandle == 0) return;
    const uint16_t rootEntries = Get16(drive->BootArea, kBsRootEntries);
    // The root is read in whole sectors, so the buffer holds at least those.
    RebuildWalker* root = MakeWalker(drive, uint32_t(rootEntries) * kDirEntrySize, nullptr);
    if (!root) return;
    root->entriesPerCluster = rootEntries;

    ProcessGeneralMessages(kMsgBuildingTree, MsgKeep, nullptr, {ArgInt(1)});
    const uint16_t fatSectors = FatSectors16(drive);
    ClearExtBlock(drive->FatImageHandle, uint32_t(fatSectors) * 1024u, static_cast<uint16_t>((fatSectors + 1u) / 2u));

    WalkRootDirectory16(app, root, rootEntries);

    SetFatEntry16(app, drive, 0, kFat16Entry0, WorkFat);
    SetFatEntry16(app, drive, 1, kFat16Entry1, WorkFat);
    CommitWorkFat(app, drive, fatSectors);

    RemoveKeptBox(app);
    ReleaseWalker(root);
    drive->FatStatus = StatusRepairPending;
}
