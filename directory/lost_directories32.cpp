// The FAT32 search for directory clusters that no chain reaches: the first
// sector of every cluster no chain holds is read, and those that hold clean
// plain entries without a dot entry (further clusters of a directory) are
// listed.
#include "directory/lost_directories32.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat32_layout.h"
#include "fat/pending_sectors.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint16_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;
constexpr uint32_t kWalkerEntryScratch = 64;
// The cluster scan refreshes its window less often than the sector scans.
constexpr uint32_t kClusterRefreshSkippedEvery = 100;
// Sectors the cluster scan reads in one call at most.
constexpr uint32_t kRunSectors = 64;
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

bool LooksLikeLostDirectory(const uint8_t* sector, uint32_t lastCluster) {
    uint8_t scratch[kWalkerEntryScratch];
    for (uint16_t i = 0; i < kEntriesPerSector; ++i) {
        const uint8_t* e = Scratch(scratch, sector, i);
        if (PassedOver(e)) continue;
        if (e[kDeName] == kDeEndOfDirectory || IsLabel(e) || e[kDeName] == kDeDot) return false;
        return Clean(e) && GetFirstCluster32(e) <= lastCluster && IsPlainName(e) && CheckRestOfSector(sector, i);
    }
    return false;
}

int FindDirectoryClusters32(AppRecord* app, LogicalDrive* d, ListNode* overlay, uint32_t lastCluster,
                            uint32_t searchLast, const ClusterFilter& unreached, uint16_t* handle, uint32_t* count) {
    *handle = 0;
    *count = 0;
    const int reserved = ReserveExtBlock(app, kLostListKb);
    if (reserved <= 0) return 0;  // no list: no cluster is attached
    *handle = static_cast<uint16_t>(reserved);
    std::array<uint8_t, kRunSectors * kBsSectorBytes> run;
    SetSharedProgressCaption(kScanCaption);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;
    const uint32_t capacity = kLostListKb * 1024u / kLostListBytesPerCluster;
    // With a sector per cluster, unreached clusters side by side are read in
    // one call: the very sectors read one by one otherwise (larger clusters
    // would read sectors no one looks at).
    const uint32_t most = Get8(d->BootArea, kBsSectorsPerCluster) == 1 ? kRunSectors : 1u;
    int result = 0;
    const uint32_t last = std::min(searchLast, lastCluster);
    for (uint32_t c = kFat32FirstCluster; c <= last && result == 0;) {
        if (RefreshesAt(c, kClusterRefreshSkippedEvery)) UpdateProgress(window, c, last);
        if (!unreached(c)) {
            ++c;
            continue;
        }
        uint32_t n = 1;
        uint32_t next = c + 1;
        for (; n < most && last - c >= n; ++n) {
            next = c + n + 1u;
            if (RefreshesAt(c + n, kClusterRefreshSkippedEvery)) UpdateProgress(window, c + n, last);
            if (!unreached(c + n)) break;
        }
        // A run that does not read is read again cluster by cluster: a
        // cluster that cannot be read is not known to be a directory and is
        // left out.
        const bool whole =
            n == 1 || ReadRepairedSectors(d, overlay, ClusterToSector32(d, c), uint8_t(n), run.data()) == 0;
        for (uint32_t k = 0; k < n && result == 0; ++k) {
            uint8_t* sector = run.data() + (whole ? k * kBsSectorBytes : 0);
            if ((n == 1 || !whole) && ReadRepairedSectors(d, overlay, ClusterToSector32(d, c + k), 1, sector) != 0)
                continue;
            if (!LooksLikeLostDirectory(sector, lastCluster)) continue;
            if (*count >= capacity) {
                NoteExaminationGap(kGapBound);  // a lost directory the list has no room for
                continue;
            }
            uint8_t number[kLostListBytesPerCluster];
            Put32(number, 0, c + k);
            if (MoveExt(app, number, *handle, kLostListBytesPerCluster, kLostListBytesPerCluster * *count, ToExt) !=
                0) {
                result = -1;
                break;
            }
            ++*count;
        }
        if (next <= c) break;  // past the last cluster number there is
        c = next;
    }
    CloseProgress(window);
    return result;
}

