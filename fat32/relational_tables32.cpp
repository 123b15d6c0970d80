// The FAT32 walk of a drive's directory tree into the relational tables.
// Every directory, the root included, is a cluster chain in the PrimaryFat;
// each is walked by a walker of its own, made from the walker whose record
// holds the directory's entry. The walk is bounded: a chain is followed at
// most as far as the FAT has entries and is left as soon as it is seen to
// run in a circle, and a directory that leads back into its own ancestry,
// or lies deeper than kMaxDirectoryDepth, is recorded but not entered.
#include "fat32/relational_tables32.h"

#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat32_layout.h"
#include "fat/fat_entries.h"
#include "fat/fat_width.h"
#include "fat/relational_tables.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "ui/running_number.h"

namespace {

// Running numbers of the processing status panel, FAT32 width.
constexpr int16_t kNumberX = 399;
constexpr int16_t kDirectoryNumberY = 263;
constexpr int16_t kFileNumberY = 283;
constexpr int16_t kNumberWidth = 70;
constexpr int kNumberColor = 0;

// Display counters of the storing pass.
uint32_t dirSequence = 0;
uint32_t fileSequence = 0;

void ShowNumber(int16_t y, uint32_t number) {
    DrawRunningNumber(kNumberX, y, StandardFont(), kNumberColor, kNumberWidth, static_cast<int32_t>(number));
}

uint8_t SectorsPerCluster(const LogicalDrive* d) { return Get8(d->BootArea, kBsSectorsPerCluster); }

// Entries of one FAT copy: no chain link can lead past them.
uint32_t FatEntryCount(const LogicalDrive* d) {
    const uint64_t entries = uint64_t(Get32(d->BootArea, kBs32FatLength)) * kFat32EntriesPerSector;
    return static_cast<uint32_t>(std::min<uint64_t>(entries, 0xFFFFFFFFu));
}

// What the next step of a walk met.
enum class Step { Entry, EndMark, ChainEnd, ReadFailed };

// True when the directory whose entry is in the holder's record must not be
// entered: it is one of the directories being walked (the tree leads back
// into itself), or it lies deeper than the walk goes.
bool LeadsBack(const DirectoryWalker& holder) {
    const uint32_t first = GetFirstCluster32(holder.record);
    const uint32_t depth = holder.holder ? uint32_t(holder.depth) + 1 : 0;
    // A tree deeper than the bound is no damage, but what lies below it is
    // not seen: the examination is cut short there.
    if (depth > kMaxDirectoryDepth) {
        NoteExaminationGap(kGapBound);
        return true;
    }
    for (const DirectoryWalker* p = &holder; p && p->holder; p = p->holder)
        if (p->firstCluster == first) {
            holder.tables->walkBoundReached = 1;
            return true;
        }
    return false;
}

// The directory is read a sector at a time, so that a cluster of any size
// (64 KB ones too) needs no more than one sector of memory.
constexpr uint16_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;

int LoadSector(DirectoryWalker& w) {
    w.position = 0;
    return ReadSectors(w.drive, w.sector + w.entryIndex / kEntriesPerSector, 1, w.clusterBuffer) == -1 ? -1 : 0;
}

int LoadCluster(DirectoryWalker& w) {
    w.sector = ClusterToSector32(w.drive, w.cluster);
    w.entryIndex = 0;
    w.position = 0;
    if (SectorsPerCluster(w.drive) == 0) return 0;
    return LoadSector(w);
}

// Makes the walker of the directory whose entry is in the holder's record
// and reads the directory's first cluster, whatever its number. 0 / -1;
// on -1 nothing is left taken.
int OpenWalker(DirectoryWalker& w, const DirectoryWalker& holder) {
    w = DirectoryWalker{};
    w.drive = holder.drive;
    w.tables = holder.tables;
    w.holder = &holder;
    w.depth = holder.holder ? uint16_t(holder.depth + 1) : 0;
    w.firstCluster = GetFirstCluster32(holder.record);
    w.cluster = w.firstCluster;
    w.mark = w.firstCluster;
    w.markSpan = 1;
    const uint32_t perCluster = SectorsPerCluster(w.drive);
    w.entriesPerCluster = static_cast<uint16_t>(perCluster * 16);
    if (AllocGroup({Slot(w.clusterBuffer, kBsSectorBytes), Slot(w.record, kEntryRecordSize)}) != 0) {
        FreeGroup({w.clusterBuffer});
        return -1;
    }
    if (LoadCluster(w) != 0) {
        FreeGroup({w.clusterBuffer, w.record});
        return -1;
    }
    return 0;
}

void CloseWalker(DirectoryWalker& w) {
    FreeGroup({w.clusterBuffer, w.record});
    w.clusterBuffer = nullptr;
    w.record = nullptr;
}

// Moves the walker on to the next cluster of its chain (copy 1's link, copy
// 2's where copy 1 has lost it);
// false at the chain's end, at a link past the FAT, or when the chain is
// seen to come back to a cluster it has already passed (a walk bound).
bool NextCluster(DirectoryWalker& w) {
    const uint32_t next = TreeLink<Fat32Width>(gApp, w.drive, w.cluster);
    const uint32_t entries = FatEntryCount(w.drive);
    if (!IsFatLink32(next) || next >= entries) return false;
    ++w.steps;
    ++w.sinceMark;
    if (next == w.mark || w.steps >= entries) {
        w.tables->walkBoundReached = 1;
        return false;
    }
    if (w.sinceMark == w.markSpan) {
        w.mark = next;
        w.markSpan *= 2;
        w.sinceMark = 0;
    }
    w.cluster = next;
    return true;
}

// The next entry that is neither deleted nor a long-name slot, copied into
// a fresh record of the walker; reads further clusters as they are needed.
Step NextEntry(DirectoryWalker& w) {
    for (;;) {  // each turn passes one entry or one cluster of a bounded chain
        if (w.entryIndex >= w.entriesPerCluster) {
            if (!NextCluster(w)) return Step::ChainEnd;
            if (LoadCluster(w) != 0) return Step::ReadFailed;
            continue;
        }
        if (w.position >= kBsSectorBytes && LoadSector(w) != 0) return Step::ReadFailed;
        const uint8_t* entry = w.clusterBuffer + w.position;
        ++w.entryIndex;
        w.position = static_cast<uint16_t>(w.position + kDirEntrySize);
        if (entry[kDeName] == kDeDeleted || IsLongNameSlot(entry)) continue;
        if (entry[kDeName] == kDeEndOfDirectory) return Step::EndMark;
        BuildEntryRecord(w.record, entry);
        return Step::Entry;
    }
}

void SkipRestOfCluster(DirectoryWalker& w) { w.entryIndex = w.entriesPerCluster; }

// How the walk treats the entry in the walker's record: the structural
// rules shared with the STEP 2 rebuild.
EntryUse Use(const DirectoryWalker& w) {
    return ClassifyEntry(w.record, GetFirstCluster32(w.record), DataClusterCount32(w.drive) + 1u);
}

// A directory is entered only when its first sector reads as a directory.
bool Enterable(const DirectoryWalker& w) {
    uint8_t sector[kBsSectorBytes];
    return ReadSectors(w.drive, ClusterToSector32(w.drive, GetFirstCluster32(w.record)), 1, sector) == 0 &&
           ReadsAsDirectory(sector);
}

}  // namespace

int CountDirectory32(DirectoryWalker* holder) {
    if (!holder || LeadsBack(*holder)) return 0;
    DirectoryWalker w;
    if (OpenWalker(w, *holder) != 0) return -1;
    RelationalTables* t = w.tables;
    int result = 0;
    for (bool more = true; more;) {
        switch (NextEntry(w)) {
            case Step::ChainEnd: more = false; break;
            case Step::ReadFailed: result = -1; more = false; break;
            case Step::EndMark: SkipRestOfCluster(w); break;
            case Step::Entry: {
                const EntryUse use = Use(w);
                if (use == EntryUse::Skip) break;
                if (use == EntryUse::Directory) {
                    if (!Enterable(w)) break;
                    ++t->dirCount;
                    ShowNumber(kDirectoryNumberY, t->dirCount);
                    CountDirectory32(&w);  // a failed subdirectory leaves the counts it made
                } else {
                    ++t->fileCount;
                    ShowNumber(kFileNumberY, t->fileCount);
                }
                break;
            }
        }
    }
    CloseWalker(w);
    return result;
}

int32_t StoreDirectoryFiles32(AppRecord* app, DirectoryWalker* holder) {
    if (!holder || LeadsBack(*holder)) return 0;
    DirectoryWalker w;
    if (OpenWalker(w, *holder) != 0) return -1;
    RelationalTables* t = w.tables;
    int32_t stored = 0;
    // Past the end mark the directory's own chain is read on: a live entry
    // there is hidden from DOS, which stops at the mark.
    bool ended = false;
    for (bool more = true; more;) {
        switch (NextEntry(w)) {
            case Step::ChainEnd: more = false; break;
            case Step::EndMark: ended = true; break;
            case Step::ReadFailed: stored = ended ? stored : -1; more = false; break;
            case Step::Entry:
                if (ended) {
                    if (Use(w) != EntryUse::Skip) ++t->hiddenEntries;
                    break;
                }
                if (Use(w) != EntryUse::File) break;
                ResetEntryRecord(w.record, 0);
                if (StoreEntryRecord(app, w.record, t) != 0) {
                    more = false;  // the files stored so far stand
                    break;
                }
                t->fileWritePos += kEntryRecordSize;
                ++stored;
                ShowNumber(kFileNumberY, fileSequence);
                ++fileSequence;
                break;
        }
    }
    CloseWalker(w);
    return stored;
}

int StoreDirectory32(AppRecord* app, DirectoryWalker* holder, uint16_t level) {
    if (!holder) return -1;
    RelationalTables* t = holder->tables;
    uint8_t* record = holder->record;
    ResetEntryRecord(record, level);
    // The directory that holds this one, which `holder` walks (0: the
    // root, as ".." names it).
    Put32(record, EntryRecordParent, holder->depth > 0 ? holder->firstCluster : 0);
    Put32(record, EntryRecordFirstFile, t->fileWritePos);
    const bool enter = !LeadsBack(*holder);
    const int32_t files = enter ? StoreDirectoryFiles32(app, holder) : 0;
    Put16(record, EntryRecordFileCount, static_cast<uint16_t>(files));
    if (StoreEntryRecord(app, record, t) != 0) return -1;
    t->dirWritePos += kEntryRecordSize;
    if (!enter) return 0;

    DirectoryWalker w;
    if (OpenWalker(w, *holder) != 0) return -1;
    int result = 0;
    for (bool more = true; more;) {
        switch (NextEntry(w)) {
            case Step::ChainEnd:
            case Step::EndMark: more = false; break;
            case Step::ReadFailed: result = -1; more = false; break;
            case Step::Entry:
                // The counting pass's own rules, so that no directory is
                // stored that was not counted.
                if (Use(w) != EntryUse::Directory || !Enterable(w)) break;
                ShowNumber(kDirectoryNumberY, dirSequence);
                ++dirSequence;
                if (StoreDirectory32(app, &w, static_cast<uint16_t>(level + 1)) == -1) {
                    result = -1;
                    more = false;
                }
                break;
        }
    }
    CloseWalker(w);
    return result;
}

int BuildRelationalTables32(AppRecord* app, LogicalDrive* drive, RelationalTables* tables) {
    if (!app || !drive || !tables) return -1;
    DirectoryWalker root{};
    root.drive = drive;
    root.tables = tables;
    if (AllocGroup({Slot(root.record, kEntryRecordSize)}) != 0) return -1;

    tables->dirCount = 1;
    tables->fileCount = 0;
    dirSequence = 1;
    fileSequence = 0;
    SetFirstCluster32(root.record, Get32(drive->BootArea, kBs32RootCluster));

    CountDirectory32(&root);

    const int files = ReserveExtBlock(app, RelationalTableKb(tables->fileCount));
    if (files > 0) tables->fileTable = static_cast<uint16_t>(files);
    const int dirs = files > 0 ? ReserveExtBlock(app, RelationalTableKb(tables->dirCount)) : -1;
    if (dirs > 0) tables->dirTable = static_cast<uint16_t>(dirs);
    if (files <= 0 || dirs <= 0) {
        ReleaseRelationalTables(app, tables);
        FreeGroup({root.record});
        return -1;
    }

    std::memcpy(root.record + kDeName, kRootRecordName32, kDeNameSize + kDeExtSize);
    root.record[EntryRecordAttribute] = kAttrDirectory;
    Put32(root.record, EntryRecordParent, 0);

    StoreDirectory32(app, &root, 0);

    FreeGroup({root.record});
    return 0;
}

int Fat32Width::BuildTables(AppRecord* app, LogicalDrive* drive, RelationalTables* tables) {
    return BuildRelationalTables32(app, drive, tables);
}
