// The sample listing of STEP 2: the first files of a drive's root directory
// as text lines of name, extension, size, write date and time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "directory/found_entries.h"
#include "directory/step2_dialog.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/pending_sectors.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"

namespace {

// Chain values above this end the FAT32 root directory.
constexpr uint32_t kFat32ChainEnd = 0x0FFFFFF0u;
constexpr uint32_t kFat32FirstDataCluster = 2;
constexpr unsigned kEntriesPerSector = kSectorSize / kDirEntrySize;
// The largest fixed root read at once: its buffer fits one allocation.
constexpr uint32_t kMaxRootSectors = 127;

enum class Take { Skip, List, End };

// FAT32: deleted, long-name, dotted and directory entries are passed over
// (but for FOUND.nnn, where the rebuild keeps what no entry reached);
// volume labels are listed.
Take Judge32(const uint8_t* e) {
    const uint8_t first = e[kDeName];
    if (first == kDeDeleted) return Take::Skip;
    if (IsLongNameSlot(e)) return Take::Skip;
    if (first == kDeEndOfDirectory) return Take::End;
    if (first == kDeDot) return Take::Skip;
    if ((e[kDeAttr] & kAttrDirectory) && FoundFolderNumber(e) < 0) return Take::Skip;
    return Take::List;
}

// FAT12/FAT16: volume labels are passed over as well.
Take Judge16(const uint8_t* e) {
    const uint8_t first = e[kDeName];
    if (first == kDeEndOfDirectory) return Take::End;
    if (IsLongNameSlot(e)) return Take::Skip;
    if (e[kDeAttr] & kAttrVolume) return Take::Skip;
    if (first == kDeDeleted) return Take::Skip;
    if ((e[kDeAttr] & kAttrDirectory) && FoundFolderNumber(e) < 0) return Take::Skip;
    return Take::List;
}

}  // namespace

void FormatListingLine(const uint8_t* entry, char* line) {
    char name[kDeNameSize + 1] = {};
    char ext[kDeExtSize + 1] = {};
    std::memcpy(name, entry + kDeName, kDeNameSize);
    std::memcpy(ext, entry + kDeExt, kDeExtSize);
    const unsigned t = Get16(entry, kDeTime);
    const unsigned d = Get16(entry, kDeDate);
    // Two digits of the year, 1980 to 2107, as DOS writes them: 2100 is 00.
    const int year = (int(d >> 9) + 80) % 100;
    char timeText[16];
    char dateText[16];
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", int(t >> 11), int((t >> 5) & 0x3F), int(t & 0x1F) * 2);
    std::snprintf(dateText, sizeof dateText, "%02d-%02d-%02d", int((d >> 5) & 0x0F), int(d & 0x1F), year);
    // Sizes are unsigned 32-bit numbers, up to 4294967295: ten columns, so
    // the line keeps its width with one space less before the date.
    const unsigned long size = Get32(entry, kDeSize);
    std::snprintf(line, kListingLineSize, "%-8s  %-3s %10lu   %s %s", name, ext, size, dateText, timeText);
}

int ListRootDirectory32(AppRecord* app, ListingLine* lines) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive || !lines) return -1;
    const uint32_t perCluster = drive->BootArea[kBsSectorsPerCluster];
    if (perCluster == 0) return -1;
    // A sector at a time, so that a cluster of any size (64 KB ones too)
    // needs one sector of memory.
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return -1;

    const uint32_t lastCluster = DataClusterCount32(drive) + 1;
    int filled = 0;
    int result = 0;
    bool done = false;
    uint32_t c = Get32(drive->BootArea, kBs32RootCluster);
    // A chain visits each cluster of the volume at most once.
    for (uint32_t visited = 0; visited < lastCluster && !done; ++visited) {
        if (c < kFat32FirstDataCluster || c > lastCluster) break;  // not a cluster of the volume
        const uint32_t first = ClusterToSector32(drive, c);
        for (uint32_t s = 0; s < perCluster && !done; ++s) {
            if (ReadRepairedSectors(drive, nullptr, first + s, 1, sector) != 0) {
                result = -1;
                done = true;
                break;
            }
            for (uint32_t i = 0; i < kEntriesPerSector && !done; ++i) {
                const uint8_t* e = sector + i * kDirEntrySize;
                switch (Judge32(e)) {
                case Take::Skip: break;
                case Take::End: done = true; break;
                case Take::List:
                    FormatListingLine(e, lines[filled]);
                    done = ++filled >= kListingShown;
                    break;
                }
            }
        }
        if (done) break;
        c = GetFatEntry32(app, drive, c, PrimaryFat);
        if (c > kFat32ChainEnd) break;
    }
    FreeGroup({sector});
    return result;
}

int ListRootDirectory16(AppRecord* app, ListingLine* lines) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive || !lines) return -1;
    const uint32_t rootEntries = Get16(drive->BootArea, kBsRootEntries);
    uint32_t sectors = (rootEntries + kEntriesPerSector - 1) / kEntriesPerSector;
    if (sectors == 0) return 0;  // no root area: nothing to list
    if (sectors > kMaxRootSectors) sectors = kMaxRootSectors;
    uint8_t* root = nullptr;
    if (AllocGroup({Slot(root, sectors * kSectorSize)}) != 0) return -1;
    // As STEP 5 will leave it: the entries the rebuild brought back or changed.
    if (ReadRepairedSectors(drive, nullptr, RootDirectorySector16(drive), uint8_t(sectors), root) != 0) {
        FreeGroup({root});
        return -1;
    }
    const uint32_t entries = std::min(sectors * kEntriesPerSector, rootEntries);
    int filled = 0;
    for (uint32_t i = 0; i < entries && filled < kListingShown; ++i) {
        const uint8_t* e = root + i * kDirEntrySize;
        const Take take = Judge16(e);
        if (take == Take::End) break;
        if (take == Take::List) FormatListingLine(e, lines[filled++]);
    }
    FreeGroup({root});
    return 0;
}
