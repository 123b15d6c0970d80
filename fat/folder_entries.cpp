// The folder-entry check over the directory table, a record and a sector
// at a time.
#include "fat/folder_entries.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "disk/bios_disk.h"
#include "fat/fat_findings.h"
#include "fat/fat_width.h"
#include "fat/relational_tables.h"
#include "fat/tree_fault_notes.h"
#include "memory/ext_arena.h"

namespace {

// Whether `e` is the dot entry "." (`dots` 1) or ".." (2) of a directory.
bool IsDot(const uint8_t* e, unsigned dots) {
    // The whole name field is compared, padding included: "." must be followed by spaces only, and
    // ".." likewise.
    for (unsigned i = 0; i < kDeNameSize + kDeExtSize; ++i)
        if (e[kDeName + i] != (i < dots ? kDeDot : ' ')) return false;
    return (e[kDeAttr] & kAttrDirectory) != 0;
}

}  // namespace

bool NamesRoot(const LogicalDrive* drive, uint32_t named) {
    if (named == 0) return true;
    // A zero 16-bit FAT length marks a FAT32 boot sector. On FAT16 only 0 names the root.
    return Get16(drive->BootArea, kBsFatLength16) == 0 && named == Get32(drive->BootArea, kBs32RootCluster);
}

template <class W>
uint32_t CheckFolderEntries(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables) {
    if (!app || !drive || !tables || tables->dirTable == 0) return 0;
    drive->FolderFaults = 0;
    // Clusters are numbered from 2, so a volume of 100 clusters ends at 101.
    const uint32_t last = W::ClusterCount(drive) + 1;
    uint8_t record[kEntryRecordSize];
    uint8_t sector[kBsSectorBytes];
    for (uint32_t at = 0; at < tables->dirWritePos; at += kEntryRecordSize) {
        if (LoadRecord64(app, record, tables->dirTable, at) != 0) return 0;
        if (Get16(record, EntryRecordLevel) == 0) continue;  // the root
        const uint32_t first = W::FirstCluster(record);
        // A first cluster outside the volume has no sector to read; such a folder is passed over
        // and not counted.
        if (first < kFat16FirstCluster || first > last) continue;
        bool wrong = Get32(record, EntryRecordFileSize) != 0;
        // A size on the folder's entry already fails it, so its sector is not read.
        if (!wrong) {
            if (ReadSectors(drive, W::ClusterSector(drive, first), 1, sector) != 0) return 0;
            const uint32_t parent = Get32(record, EntryRecordParent);
            const uint8_t* dotdot = sector + kDirEntrySize;
            // The dot entries are the first two of the folder's first sector. A parent of 0 stands
            // for the root: with a FAT32 root at cluster 2, ".." may name 0 or 2, but not 7. Any
            // other parent must match exactly.
            wrong = !IsDot(sector, 1) || W::FirstCluster(sector) != first || !IsDot(dotdot, 2) ||
                    (parent == 0 ? !NamesRoot(drive, W::FirstCluster(dotdot)) : W::FirstCluster(dotdot) != parent);
        }
        if (!wrong) continue;
        // Counts folders, not faults: one with both dot entries wrong adds one.
        ++drive->FolderFaults;
        NoteTreeFault(app, drive, tables, at, TreeFault::FolderEntries, nullptr);
    }
    return drive->FolderFaults != 0 ? FatFolderEntries : 0;
}

// The template's body is in this source file, so both widths are instantiated here for callers
// elsewhere to link to.
template uint32_t CheckFolderEntries<Fat16Width>(AppRecord*, LogicalDrive*, const RelationalTables*);
template uint32_t CheckFolderEntries<Fat32Width>(AppRecord*, LogicalDrive*, const RelationalTables*);
