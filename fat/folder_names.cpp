// The folder-name check: each folder of the directory table read again, a
// sector at a time along its chain in copy 1, up to its end mark.
#include "fat/folder_names.h"

#include <array>
#include <set>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/examination_gaps.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
#include "fat/fat_width.h"
#include "fat/long_name_run.h"
#include "fat/relational_tables.h"
#include "fat/tree_fault_notes.h"
#include "memory/ext_arena.h"

namespace {

constexpr uint32_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;

// One folder's names as its entries come; each fault is told to the
// observer with the folder's DirTable record at `folderAt`.
class FolderNames {
public:
    FolderNames(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, uint32_t folderAt)
        : app_(app), drive_(drive), tables_(tables), folderAt_(folderAt) {}
    // Takes entry `e`; false once the folder's end mark is met.
    bool Take(const uint8_t* e) {
        slotFaults_ += run_.Feed(e, index_++);
        if (e[kDeName] == kDeEndOfDirectory) return false;
        if (e[kDeName] == kDeDeleted || e[kDeName] == kDeDot || IsLongNameSlot(e) || (e[kDeAttr] & kAttrVolume))
            return true;
        std::array<uint8_t, kDeNameSize + kDeExtSize> name;
        for (unsigned i = 0; i < name.size(); ++i) name[i] = e[kDeName + i];
        if (!names_.insert(name).second) {
            ++faults_;
            NoteTreeFault(app_, drive_, tables_, folderAt_, TreeFault::SameName, e);
        }
        return true;
    }
    // After the folder's last entry: its faults, the stray slots told once.
    uint32_t Faults() {
        slotFaults_ += run_.End();
        if (slotFaults_ != 0) NoteTreeFault(app_, drive_, tables_, folderAt_, TreeFault::StraySlots, nullptr);
        return faults_ + slotFaults_;
    }

private:
    AppRecord* app_;
    const LogicalDrive* drive_;
    const RelationalTables* tables_;
    uint32_t folderAt_;
    uint32_t slotFaults_ = 0;
    std::set<std::array<uint8_t, kDeNameSize + kDeExtSize>> names_;
    LongNameRun run_;
    uint32_t index_ = 0;
    uint32_t faults_ = 0;
};

// Feeds every entry of the sectors from `first` (`count` of them); false
// when a read failed, `ended` set at the end mark.
bool TakeSectors(LogicalDrive* d, uint32_t first, uint32_t count, FolderNames& names, bool* ended) {
    uint8_t sector[kBsSectorBytes];
    for (uint32_t s = 0; s < count && !*ended; ++s) {
        if (ReadSectors(d, first + s, 1, sector) != 0) return false;
        for (uint32_t i = 0; i < kEntriesPerSector && !*ended; ++i)
            *ended = !names.Take(sector + i * kDirEntrySize);
    }
    return true;
}

}  // namespace

template <class W>
uint32_t CheckFolderNames(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables) {
    if (!app || !drive || !tables || tables->dirTable == 0) return 0;
    drive->NameFaults = 0;
    const uint32_t last = W::ClusterCount(drive) + 1;
    const uint32_t spc = Get8(drive->BootArea, kBsSectorsPerCluster);
    uint8_t record[kEntryRecordSize];
    for (uint32_t at = 0; at < tables->dirWritePos; at += kEntryRecordSize) {
        if (LoadRecord64(app, record, tables->dirTable, at) != 0) return 0;
        FolderNames names(app, drive, tables, at);
        bool ended = false, read = true;
        if constexpr (W::kFixedRoot) {
            if (Get16(record, EntryRecordLevel) == 0) {
                const uint32_t sectors = Get16(drive->BootArea, kBsRootEntries) / kEntriesPerSector;
                read = TakeSectors(drive, W::FixedRootSector(drive), sectors, names, &ended);
                if (!read) return 0;
                drive->NameFaults += names.Faults();
                continue;
            }
        }
        // Along the folder's chain as the tree walks take it, no further than
        // the volume has clusters.
        uint32_t c = W::FirstCluster(record);
        for (uint32_t step = 0; step <= last && !ended && c >= kFat16FirstCluster && c <= last; ++step) {
            if (!TakeSectors(drive, W::ClusterSector(drive, c), spc, names, &ended)) return 0;
            const uint32_t next = TreeLink<W>(app, drive, c);
            if (!W::IsLink(next)) break;
            c = next;
        }
        drive->NameFaults += names.Faults();
    }
    return drive->NameFaults != 0 ? FatFolderNames : 0;
}

template uint32_t CheckFolderNames<Fat16Width>(AppRecord*, LogicalDrive*, const RelationalTables*);
template uint32_t CheckFolderNames<Fat32Width>(AppRecord*, LogicalDrive*, const RelationalTables*);
