// FAT32 directory clusters that no chain reaches: found by a scan of the
// whole data area before the walk, forgotten as the walk reaches them, and
// afterwards appended to the root directory's chain. These passes write the
// root's first cluster and each attached cluster back to the disk.
#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry.h"
#include "directory/rebuild_walker.h"
#include "disk/bios_disk.h"
#include "fat32/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint16_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;
constexpr uint32_t kListEntryBytes = 4;
constexpr uint32_t kRefreshSkip = 100;
constexpr char kScanCaption[] = "SCANNING LOGICAL DRIVE FOR\nRELATIONAL DIRECTORY DATA";

bool IsLabel(const uint8_t* e) { return (e[kDeAttr] & kAttrVolume) != 0; }
// Entries every pass over a cluster leaves alone.
bool PassedOver(const uint8_t* e) { return IsLongNameSlot(e) || e[kDeName] == kDeDeleted; }

// Copies entry `index` of `sector` into the cleared 64-byte scratch.
const uint8_t* Scratch(uint8_t* scratch, const uint8_t* sector, uint16_t index) {
    std::memset(scratch, 0, kWalkerEntryScratch);
    std::memcpy(scratch, sector + uint32_t(index) * kDirEntrySize, kDirEntrySize);
    return scratch;
}

bool Clean(const uint8_t* e) {
    uint32_t findings = 0;
    CheckDirEntry32(e, findings);
    return findings == 0;
}

// The entries after the deciding one, up to the end of the sector, are
// clean plain entries up to the first end mark.
bool CheckRestOfSector(const uint8_t* sector, uint16_t after) {
    uint8_t* scratch = nullptr;
    if (AllocGroup({Slot(scratch, kWalkerEntryScratch)}) != 0) return false;
    bool pass = true;
    for (uint16_t i = static_cast<uint16_t>(after + 1); i < kEntriesPerSector; ++i) {
        const uint8_t* e = Scratch(scratch, sector, i);
        if (PassedOver(e)) continue;
        if (e[kDeName] == kDeEndOfDirectory) break;
        if (!Clean(e) || !IsPlainName(e)) {
            pass = false;
            break;
        }
    }
    FreeGroup({scratch});
    return pass;
}

// Whether the first sector of a cluster reads as a further cluster of a
// directory.
bool LooksLikeLostDirectory(const uint8_t* sector, uint8_t* scratch, uint32_t n) {
    for (uint16_t i = 0; i < kEntriesPerSector; ++i) {
        const uint8_t* e = Scratch(scratch, sector, i);
        if (PassedOver(e)) continue;
        if (e[kDeName] == kDeEndOfDirectory || IsLabel(e) || e[kDeName] == kDeDot) return false;
        return Clean(e) && GetFirstCluster32(e) <= n && IsPlainName(e) && CheckRestOfSector(sector, i);
    }
    return false;
}

uint32_t RootFirstCluster(const LogicalDrive* d) { return Get32(d->BootArea, kBs32RootCluster); }

// Reads one cluster into a buffer of its own; null (buffer freed) when it
// cannot be had or read.
uint8_t* ReadCluster(LogicalDrive* d, uint32_t cluster) {
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, WalkerClusterBytes(d))}) != 0) return nullptr;
    if (ReadSectors(d, ClusterToSector32(d, cluster), static_cast<uint8_t>(WalkerSectorsPerCluster(d)), buffer) != 0) {
        FreeGroup({buffer});
        return nullptr;
    }
    return buffer;
}

// The end marks of the root's first cluster become deleted entries, so that
// a reader of the root goes on into the clusters attached behind it.
void ReleaseRootEndMarks(LogicalDrive* d) {
    const uint32_t root = RootFirstCluster(d);
    uint8_t* buffer = ReadCluster(d, root);
    if (!buffer) return;
    const uint32_t entries = uint32_t(WalkerSectorsPerCluster(d)) * kEntriesPerSector;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* e = buffer + i * kDirEntrySize;
        if (PassedOver(e) || IsLabel(e)) continue;
        if (e[kDeName] == kDeEndOfDirectory) e[kDeName] = kDeDeleted;
    }
    WriteSectors(d, ClusterToSector32(d, root), static_cast<uint8_t>(WalkerSectorsPerCluster(d)), buffer);
    FreeGroup({buffer});
}

// An attached cluster keeps its files (their chains are rebuilt); its
// subdirectory entries and end marks become deleted entries.
void AdoptDirectoryCluster(AppRecord* app, LogicalDrive* d, uint32_t x) {
    uint8_t* buffer = ReadCluster(d, x);
    if (!buffer) return;
    const uint32_t entries = uint32_t(WalkerSectorsPerCluster(d)) * kEntriesPerSector;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* e = buffer + i * kDirEntrySize;
        if (e[kDeAttr] & kAttrDirectory) {
            e[kDeName] = kDeDeleted;
            continue;
        }
        if (PassedOver(e) || IsLabel(e)) continue;
        if (e[kDeName] != kDeEndOfDirectory)
            RebuildFileChain32(app, d, e);
        else
            e[kDeName] = kDeDeleted;
    }
    WriteSectors(d, ClusterToSector32(d, x), static_cast<uint8_t>(WalkerSectorsPerCluster(d)), buffer);
    FreeGroup({buffer});
}

// Puts `x` at the end of the root's chain in the work FAT; nothing is
// attached when no end is met within the volume's cluster count.
void AppendToRootChain(AppRecord* app, LogicalDrive* d, uint32_t rootCluster, uint32_t x) {
    const uint32_t n = DataClusterCount32(d);
    uint32_t c = rootCluster;
    for (uint32_t step = 0; step < n; ++step) {
        const uint32_t v = GetFatEntry32(app, d, c, WorkFat);
        if (v >= kFat32LinkMax) {
            SetFatEntry32(app, d, c, x, WorkFat);
            SetFatEntry32(app, d, x, kFat32Eoc, WorkFat);
            AdoptDirectoryCluster(app, d, x);
            return;
        }
        if (v < kFat32FirstCluster || v == c) return;  // the root's chain is broken here
        c = v;
    }
}

}  // namespace

bool IsPlainName(const uint8_t* entry) {
    for (unsigned i = 0; i < kDeNameSize + kDeExtSize; ++i) {
        const uint8_t ch = entry[kDeName + i];
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '~' || ch == '_' ||
                           ch == '-' || ch == ' ' || ch == '!';
        if (!plain) return false;
    }
    return true;
}

int FindDirectoryClusters32(AppRecord* app, RebuildWalker* root) {
    LogicalDrive* d = root->ownerDrive;
    const int handle = ReserveExtBlock(app, kLostListKb);
    if (handle <= 0) return -1;
    root->lostListHandle = static_cast<uint16_t>(handle);
    root->lostCount = 0;
    uint8_t* sector = nullptr;
    uint8_t* scratch = nullptr;
    if (AllocGroup({Slot(sector, kBsSectorBytes), Slot(scratch, kWalkerEntryScratch)}) != 0) {
        FreeGroup({sector, scratch});
        return -1;
    }
    SetSharedProgressCaption(kScanCaption);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;
    const uint32_t n = DataClusterCount32(d);
    for (uint32_t c = 0; c < n; ++c) {
        if (c % kRefreshSkip != 0) UpdateProgress(window, c, n);
        if (ReadSectors(d, ClusterToSector32(d, c), 1, sector) != 0) break;
        if (!LooksLikeLostDirectory(sector, scratch, n)) continue;
        uint8_t number[kListEntryBytes];
        Put32(number, 0, c);
        MoveExt(app, number, root->lostListHandle, kListEntryBytes, kListEntryBytes * root->lostCount, ToExt);
        ++root->lostCount;
    }
    CloseProgress(window);
    FreeGroup({sector, scratch});
    return 0;
}

void ForgetLostCluster(AppRecord* app, const RebuildWalker* walker, uint32_t cluster) {
    if (walker->lostListHandle == 0) return;
    for (uint32_t i = 0; i < walker->lostCount; ++i) {
        uint8_t number[kListEntryBytes];
        if (MoveExt(app, number, walker->lostListHandle, kListEntryBytes, kListEntryBytes * i, FromExt) != 0) return;
        if (Get32(number, 0) != cluster) continue;
        Put32(number, 0, 0);
        if (MoveExt(app, number, walker->lostListHandle, kListEntryBytes, kListEntryBytes * i, ToExt) != 0) return;
    }
}

void AttachLostDirectories32(AppRecord* app, RebuildWalker* root, uint32_t rootCluster) {
    if (root->lostListHandle == 0) return;
    LogicalDrive* d = root->ownerDrive;
    bool released = false;
    for (uint32_t i = 0; i < root->lostCount; ++i) {
        uint8_t number[kListEntryBytes];
        if (MoveExt(app, number, root->lostListHandle, kListEntryBytes, kListEntryBytes * i, FromExt) != 0) return;
        const uint32_t cluster = Get32(number, 0);
        if (cluster < kFat32FirstCluster) continue;  // forgotten, or a sector before the data area
        // The root is written only when a cluster is really attached behind it.
        if (GetFatEntry32(app, d, cluster, WorkFat) != kFat32Free) continue;
        if (!released) {
            ReleaseRootEndMarks(d);
            released = true;
        }
        AppendToRootChain(app, d, rootCluster, cluster);
    }
}
