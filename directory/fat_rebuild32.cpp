// STEP 2 on a FAT32 drive: the work FAT built from the directory tree (each
// directory's own chain, each file's chain re-linked from the evidence of
// both FAT copies and its size), lost directory clusters attached to the
// root, then the work FAT copied over both copies of the image.
#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry.h"
#include "directory/fat_rebuild.h"
#include "directory/rebuild_walker.h"
#include "disk/bios_disk.h"
#include "fat32/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "messages/message.h"

namespace {

constexpr int16_t kMsgBuildingTree = 10;

int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }
int32_t ClusterCount(const LogicalDrive* d) { return Signed(DataClusterCount32(d)); }
uint32_t Work(AppRecord* app, LogicalDrive* d, uint32_t c) { return GetFatEntry32(app, d, c, WorkFat); }

// A value of an entry that may be followed as a link: 2 up to below the
// link maximum, compared signed, and not past `limit`.
bool UsableLink(uint32_t v, int32_t limit, bool limitIncluded) {
    const int32_t s = Signed(v);
    if (s < Signed(kFat32FirstCluster) || s >= Signed(kFat32LinkMax)) return false;
    return limitIncluded ? s <= limit : s < limit;
}

// The next cluster of the directory being walked, from the primary copy,
// else the secondary one, else end of chain.
uint32_t NextDirectoryCluster32(AppRecord* app, const RebuildWalker* w) {
    LogicalDrive* d = w->ownerDrive;
    const int32_t n = ClusterCount(d);
    const uint32_t p = GetFatEntry32(app, d, w->cluster, PrimaryFat);
    if (UsableLink(p, n, true)) return p;
    const uint32_t s = GetFatEntry32(app, d, w->cluster, SecondaryFat);
    if (UsableLink(s, n, true)) return s;
    return kFat32Eoc;
}

// The link the walk gives the current cluster: its next cluster, or end of
// chain when that one is the cluster itself or already linked during this
// run (a chain that loops or runs into another is not followed).
uint32_t LinkDirectoryCluster32(AppRecord* app, RebuildWalker* w) {
    LogicalDrive* d = w->ownerDrive;
    uint32_t x = NextDirectoryCluster32(app, w);
    if (x != kFat32Eoc && (x == w->cluster || Work(app, d, x) != kFat32Free)) x = kFat32Eoc;
    SetFatEntry32(app, d, w->cluster, x, WorkFat);
    return x;
}

// A subdirectory is walked only when its first cluster is a cluster of the
// volume that this run has not linked yet: that bounds the walk when an
// entry names one of its ancestors or a directory already walked.
bool MayWalkDirectory32(AppRecord* app, LogicalDrive* d, uint32_t first) {
    const int32_t c = Signed(first);
    if (c < Signed(kFat32FirstCluster) || c > ClusterCount(d) + 1) return false;
    return Work(app, d, first) == kFat32Free;
}

int WalkDirectory32(AppRecord* app, const RebuildWalker* parent);

void ScanDirectoryCluster32(AppRecord* app, RebuildWalker* w, bool* ended) {
    for (uint16_t i = 0; i < w->entriesPerCluster; ++i) {
        const uint8_t* e = LoadWalkerEntry(w, i);
        if (IsLongNameSlot(e) || e[kDeName] == kDeDeleted || (e[kDeAttr] & kAttrVolume)) continue;
        if (e[kDeName] == kDeEndOfDirectory) {
            *ended = true;
            return;
        }
        if (e[kDeName] == kDeDot) continue;
        uint32_t findings = 0;
        CheckDirEntry32(e, findings);
        if (findings != 0) continue;
        if (e[kDeAttr] & kAttrDirectory) {
            if (MayWalkDirectory32(app, w->ownerDrive, GetFirstCluster32(e))) WalkDirectory32(app, w);
        } else {
            RebuildFileChain32(app, w->ownerDrive, e);
        }
    }
}

// Walks the directory named by the parent's current entry (the root walker's
// entry names the root).
int WalkDirectory32(AppRecord* app, const RebuildWalker* parent) {
    LogicalDrive* d = parent->ownerDrive;
    RebuildWalker* w = MakeWalker(d, WalkerClusterBytes(d), parent);
    if (!w) return -1;
    w->cluster = GetFirstCluster32(parent->entry);
    int result = 0;
    // Every cluster walked is linked before the next is taken, and a linked
    // cluster is never taken again: at most every cluster once.
    const uint32_t bound = uint32_t(ClusterCount(d)) + 2u;
    for (uint32_t step = 0; step < bound; ++step) {
        w->clusterSector = ClusterToSector32(d, w->cluster);
        ForgetLostCluster(app, w, w->cluster);
        if (ReadSectors(d, w->clusterSector, static_cast<uint8_t>(w->sectorsPerCluster), w->clusterBuffer) != 0) {
            // The chain ends at the cluster that cannot be read.
            SetFatEntry32(app, d, w->cluster, kFat32Eoc, WorkFat);
            result = -1;
            break;
        }
        const uint32_t next = LinkDirectoryCluster32(app, w);
        bool ended = false;
        ScanDirectoryCluster32(app, w, &ended);
        if (next == kFat32Eoc) break;
        if (Work(app, d, next) != kFat32Free) {
            // A file of this cluster took the next one meanwhile.
            SetFatEntry32(app, d, w->cluster, kFat32Eoc, WorkFat);
            break;
        }
        w->cluster = next;
    }
    ReleaseWalker(w);
    return result;
}

}  // namespace

void RebuildFileChain32(AppRecord* app, LogicalDrive* d, const uint8_t* entry) {
    uint32_t c = GetFirstCluster32(entry);
    const uint32_t size = Get32(entry, kDeSize);
    if (c <= 1 || size == 0) return;
    const int32_t n = ClusterCount(d);
    if (n <= 0 || Signed(c) < 0 || Signed(c) > n + 1) return;  // no cluster of this volume
    const uint16_t b = static_cast<uint16_t>(WalkerSectorsPerCluster(d) * Get16(d->BootArea, kBsBytesPerSector));
    if (b == 0) return;
    // A chain never has more links than the volume has clusters.
    uint32_t k = size / b;
    if (k > uint32_t(n)) k = uint32_t(n);
    uint32_t prev = c;
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t w = Work(app, d, c);
        // A cluster already in a chain of this run is not relinked: the file
        // shares it and its chain stops there.
        if (Signed(w) >= 2) return;
        const uint32_t p = GetFatEntry32(app, d, c, PrimaryFat);
        const uint32_t s = GetFatEntry32(app, d, c, SecondaryFat);
        // A link into the cluster itself or into one already in a chain of
        // this run would loop or share: it counts as unusable.
        auto fresh = [&](uint32_t v) { return v != c && Work(app, d, v) == kFat32Free; };
        uint32_t next;
        if (UsableLink(p, n, false) && fresh(p)) {
            next = p;
        } else if (UsableLink(s, n, false) && fresh(s)) {
            next = s;
        } else {
            next = NextFreeCluster32(app, d, c, WorkFat);
            if (next == 0) {
                SetFatEntry32(app, d, c, kFat32Eoc, WorkFat);  // no free cluster left
                return;
            }
        }
        SetFatEntry32(app, d, c, next, WorkFat);
        prev = c;
        c = next;
    }
    if (size % b == 0) {
        // The file ends on a cluster boundary: the loop went one link too far.
        SetFatEntry32(app, d, prev, kFat32Eoc, WorkFat);
        return;
    }
    if (Signed(Work(app, d, c)) >= 2) return;
    SetFatEntry32(app, d, c, kFat32Eoc, WorkFat);
}

void RebuildFat32(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive || drive->FatImageHandle == 0) return;
    RebuildWalker* root = MakeWalker(drive, 0, nullptr);
    if (!root) return;

    FindDirectoryClusters32(app, root);
    const uint32_t rootCluster = Get32(drive->BootArea, kBs32RootCluster);
    SetFirstCluster32(root->entry, rootCluster);

    ProcessGeneralMessages(kMsgBuildingTree, MsgKeep, nullptr, {ArgInt(1)});
    const uint32_t fatSectors = Get32(drive->BootArea, kBs32FatLength);
    ClearExtBlock(drive->FatImageHandle, fatSectors * 1024u, static_cast<uint16_t>((fatSectors + 1) / 2));

    if (MayWalkDirectory32(app, drive, rootCluster)) WalkDirectory32(app, root);
    AttachLostDirectories32(app, root, rootCluster);

    SetFatEntry32(app, drive, 0, kFat32Entry0, WorkFat);
    SetFatEntry32(app, drive, 1, kFat32Entry1, WorkFat);
    CommitWorkFat(app, drive, fatSectors);

    RemoveKeptBox(app);
    if (root->lostListHandle != 0) ReleaseExtBlock(app, &root->lostListHandle);
    ReleaseWalker(root);
    drive->FatStatus = StatusRepairPending;
}
