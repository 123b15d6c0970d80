// Building the relational tables of a FAT16 drive: a counting pass over the
// directory tree sizes both tables, a storing pass fills them, directories
// in pre-order and each directory's files just before its record.
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "core/dir_entry_layout.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat16_layout.h"
#include "fat/fat_entries.h"
#include "fat/fat_width.h"
#include "fat16/fat_image16.h"
#include "fat16/relational_tables16.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"

namespace {

// Running numbers of the storing pass.
uint32_t dirSequence = 0;
uint32_t fileSequence = 0;

constexpr uint32_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;

// What a scan does after looking at one entry.
enum class Scan { Next, EndCluster, EndDirectory, Fail };

// How a scan treats a first name byte of 0.
enum class AtZero { EndCluster, EndDirectory };

uint8_t SectorsPerCluster(const LogicalDrive* d) { return Get8(d->BootArea, kBsSectorsPerCluster); }
uint16_t RootEntries(const LogicalDrive* d) { return Get16(d->BootArea, kBsRootEntries); }

// How every scan treats an entry: the structural rules shared with the
// STEP 2 rebuild, on this drive's cluster range.
EntryUse Use(const LogicalDrive* d, const uint8_t* e) {
    return ClassifyEntry(e, Get16(e, kDeStart), uint32_t(DataClusterCount16(d)) + 1u);
}

bool IsDirectory(const uint8_t* e) { return (e[kDeAttr] & kAttrDirectory) != 0; }

// A directory is entered only when its first sector reads as a directory.
bool ReadsAsDirectory16(LogicalDrive* d, uint16_t first) {
    uint8_t sector[kBsSectorBytes];
    return ReadSectors(d, ClusterToSector16(d, first), 1, sector) == 0 && ReadsAsDirectory(sector);
}

// Entries one FAT copy holds: links at or beyond it lie outside the FAT.
uint32_t FatEntryCount(const LogicalDrive* d) { return uint32_t(FatSectors16(d)) * kFat16EntriesPerSector; }

// Visits the entries of a subdirectory, sector by sector along its chain
// (copy 1's links, copy 2's where copy 1 has lost one). The first cluster is read whatever its number; the walk
// goes on while the next link lies in 2 to 0xFFF0 (and inside the FAT), and
// for at most the drive's cluster count of clusters. -1 on a read failure
// or when `visit` fails.
template <class Visit>
int WalkDirectory16(LogicalDrive* drive, uint16_t firstCluster, RelationalTables* tables, Visit visit) {
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return -1;
    const uint8_t perCluster = SectorsPerCluster(drive);
    const uint32_t maxClusters = DataClusterCount16(drive) > 0 ? DataClusterCount16(drive) : 1;
    const uint32_t fatEntries = FatEntryCount(drive);
    uint16_t cluster = firstCluster;
    int result = 0;
    bool done = false;
    for (uint32_t walked = 0; !done; ++walked) {
        if (walked >= maxClusters) {
            tables->walkBoundReached = 1;
            break;
        }
        const uint32_t first = ClusterToSector16(drive, cluster);
        bool clusterEnded = false;
        for (uint8_t s = 0; s < perCluster && !clusterEnded && !done; ++s) {
            if (ReadSectors(drive, first + s, 1, sector) != 0) {
                result = -1;
                done = true;
                break;
            }
            for (uint32_t k = 0; k < kEntriesPerSector; ++k) {
                const Scan next = visit(sector + k * kDirEntrySize);
                if (next == Scan::Next) continue;
                if (next == Scan::EndCluster) clusterEnded = true;
                if (next == Scan::EndDirectory) done = true;
                if (next == Scan::Fail) {
                    result = -1;
                    done = true;
                }
                break;
            }
        }
        if (done) break;
        const auto link = static_cast<uint16_t>(TreeLink<Fat16Width>(gApp, drive, cluster));
        if (link < kFat16FirstCluster || link > kFat16LinkMax || link >= fatEntries) break;
        cluster = link;
    }
    FreeGroup({sector});
    return result;
}

// Visits the usable root entries in order until one begins with 0, reading
// the root a sector at a time (a root of 2,048 entries is 64 KB, more than
// one buffer holds). With `hidden`, the root is read on past that end mark
// and the live entries there, which DOS never shows, are counted into it.
// -1 when a sector does not read or no buffer was had.
template <class Visit>
int ScanRoot16(LogicalDrive* drive, Visit visit, uint32_t* hidden = nullptr) {
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return -1;
    const uint32_t sectors = RootEntries(drive) / kEntriesPerSector;
    int result = 0;
    bool more = true, ended = false;
    for (uint32_t i = 0; i < sectors && (ended ? hidden != nullptr : more); ++i) {
        if (ReadSectors(drive, RootDirectorySector16(drive) + i, 1, sector) != 0) {
            result = -1;
            break;
        }
        for (uint32_t k = 0; k < kEntriesPerSector; ++k) {
            const uint8_t* e = sector + k * kDirEntrySize;
            const EntryUse use = Use(drive, e);
            if (use == EntryUse::End) ended = true;
            if (ended) {
                if (!hidden) break;
                if (use == EntryUse::File || use == EntryUse::Directory) ++*hidden;
                continue;
            }
            if (!more) break;
            if (use != EntryUse::Skip) more = visit(e);
        }
    }
    FreeGroup({sector});
    return result;
}

// The directory stands on `parent`'s path as a node of its own.
DirectoryPath PathNode(uint16_t firstCluster, const DirectoryPath* parent) {
    return {firstCluster, static_cast<uint16_t>(parent ? parent->level + 1 : 1), parent};
}

// The counting pass enters at most one directory per data cluster (each
// needs a cluster of its own), so a tree of shared directories stays small.
bool CountMayEnter(LogicalDrive* drive, const DirectoryPath* parent, uint16_t cluster, RelationalTables* tables) {
    if (tables->dirCount > uint32_t(DataClusterCount16(drive))) {
        tables->walkBoundReached = 1;
        return false;
    }
    return ReadsAsDirectory16(drive, cluster) && MayEnterDirectory(parent, cluster, tables);
}

// The storing pass never writes past the counted records; what it cannot
// store is not verified.
bool StoreMayEnter(LogicalDrive* drive, const DirectoryPath* parent, uint16_t cluster, RelationalTables* tables) {
    if (!ReadsAsDirectory16(drive, cluster) || !MayEnterDirectory(parent, cluster, tables)) return false;
    if (tables->dirWritePos / kEntryRecordSize < tables->dirCount) return true;
    tables->walkBoundReached = 1;
    NoteExaminationGap(kGapBound);
    return false;
}
bool FileTableFull(RelationalTables* tables) {
    if (tables->fileWritePos / kEntryRecordSize < tables->fileCount) return false;
    tables->walkBoundReached = 1;
    NoteExaminationGap(kGapBound);
    return true;
}

// Stores one file record into the FileTable and shows its number. -1 when
// the store fails.
int StoreFile(AppRecord* app, const uint8_t* entry, RelationalTables* tables) {
    uint8_t record[kEntryRecordSize];
    BuildEntryRecord(record, entry);
    ResetEntryRecord(record, 0);
    if (StoreEntryRecord(app, record, tables) != 0) return -1;
    tables->fileWritePos += kEntryRecordSize;
    ShowFileNumber(fileSequence);
    ++fileSequence;
    return 0;
}

uint16_t FirstCluster(const uint8_t* e) { return Get16(e, kDeStart); }

}  // namespace

int CountDirectory16(LogicalDrive* drive, uint16_t firstCluster, const DirectoryPath* parent,
                     RelationalTables* tables) {
    const DirectoryPath node = PathNode(firstCluster, parent);
    return WalkDirectory16(drive, firstCluster, tables, [&](const uint8_t* e) {
        const EntryUse use = Use(drive, e);
        if (use == EntryUse::End) return Scan::EndCluster;
        if (use == EntryUse::Skip) return Scan::Next;
        if (use == EntryUse::Directory) {
            if (!CountMayEnter(drive, &node, FirstCluster(e), tables)) return Scan::Next;
            ++tables->dirCount;
            ShowDirectoryNumber(tables->dirCount);
            CountDirectory16(drive, FirstCluster(e), &node, tables);
        } else {
            ++tables->fileCount;
            ShowFileNumber(tables->fileCount);
        }
        return Scan::Next;
    });
}

int CountRootDirectory16(LogicalDrive* drive, RelationalTables* tables) {
    tables->dirCount = 1;
    tables->fileCount = 0;
    return ScanRoot16(drive, [&](const uint8_t* e) {
        if (Use(drive, e) == EntryUse::Directory) {
            if (!CountMayEnter(drive, nullptr, FirstCluster(e), tables)) return true;
            ++tables->dirCount;
            ShowDirectoryNumber(tables->dirCount);
            CountDirectory16(drive, FirstCluster(e), nullptr, tables);
        } else {
            ++tables->fileCount;
            ShowFileNumber(tables->fileCount);
        }
        return true;
    });
}

int32_t StoreRootFiles16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables) {
    int32_t stored = 0;
    uint32_t hidden = 0;
    const int read = ScanRoot16(drive, [&](const uint8_t* e) {
        if (IsDirectory(e)) return true;
        if (FileTableFull(tables)) return false;
        if (StoreFile(app, e, tables) != 0) {
            stored = -1;
            return false;
        }
        ++stored;
        return true;
    }, &hidden);
    // What lies behind the root's end mark is hidden from DOS.
    tables->hiddenEntries += hidden;
    return read == 0 ? stored : -1;
}

int32_t StoreDirectoryFiles16(AppRecord* app, LogicalDrive* drive, const uint8_t* dirRecord,
                              RelationalTables* tables) {
    int32_t stored = 0;
    // Past the end mark the directory's own chain is read on: a live entry
    // there is hidden from DOS, which stops at the mark.
    bool ended = false;
    const int walked = WalkDirectory16(drive, FirstCluster(dirRecord), tables, [&](const uint8_t* e) {
        const EntryUse use = Use(drive, e);
        if (use == EntryUse::End) ended = true;
        if (ended) {
            if (use == EntryUse::File || use == EntryUse::Directory) ++tables->hiddenEntries;
            return Scan::Next;
        }
        if (use != EntryUse::File) return Scan::Next;
        if (FileTableFull(tables)) return Scan::EndDirectory;
        if (StoreFile(app, e, tables) != 0) return Scan::Fail;
        ++stored;
        return Scan::Next;
    });
    return walked == 0 ? stored : -1;
}

int StoreDirectory16(AppRecord* app, LogicalDrive* drive, uint8_t* dirRecord, const DirectoryPath* parent,
                     RelationalTables* tables) {
    const uint16_t first = FirstCluster(dirRecord);
    const DirectoryPath node = PathNode(first, parent);
    Put32(dirRecord, EntryRecordFirstFile, tables->fileWritePos);
    Put16(dirRecord, EntryRecordFileCount,
          static_cast<uint16_t>(StoreDirectoryFiles16(app, drive, dirRecord, tables)));
    if (StoreEntryRecord(app, dirRecord, tables) != 0) return -1;
    tables->dirWritePos += kEntryRecordSize;

    const uint16_t level = Get16(dirRecord, EntryRecordLevel);
    return WalkDirectory16(drive, first, tables, [&](const uint8_t* e) {
        const EntryUse use = Use(drive, e);
        if (use == EntryUse::End) return Scan::EndCluster;
        if (use != EntryUse::Directory) return Scan::Next;
        if (!StoreMayEnter(drive, &node, FirstCluster(e), tables)) return Scan::Next;
        ShowDirectoryNumber(dirSequence);
        ++dirSequence;
        uint8_t child[kEntryRecordSize];
        BuildEntryRecord(child, e);
        ResetEntryRecord(child, static_cast<uint16_t>(level + 1));
        Put32(child, EntryRecordParent, first);
        return StoreDirectory16(app, drive, child, &node, tables) == 0 ? Scan::Next : Scan::Fail;
    });
}

int BuildRelationalTables16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables) {
    dirSequence = 1;
    fileSequence = 0;
    if (CountRootDirectory16(drive, tables) != 0) return -1;

    const int fileHandle = ReserveExtBlock(app, RelationalTableKb(tables->fileCount));
    if (fileHandle <= 0) return -1;
    tables->fileTable = static_cast<uint16_t>(fileHandle);
    const int dirHandle = ReserveExtBlock(app, RelationalTableKb(tables->dirCount));
    if (dirHandle <= 0) return -1;
    tables->dirTable = static_cast<uint16_t>(dirHandle);

    uint8_t* rootRecord = nullptr;
    if (AllocGroup({Slot(rootRecord, kEntryRecordSize)}) != 0) return -1;
    BuildRootRecord(rootRecord);
    Put32(rootRecord, EntryRecordFirstFile, tables->fileWritePos);
    const int32_t rootFiles = StoreRootFiles16(app, drive, tables);
    if (rootFiles < 0) {
        FreeGroup({rootRecord});
        return -1;
    }
    Put16(rootRecord, EntryRecordFileCount, static_cast<uint16_t>(rootFiles));
    Put16(rootRecord, EntryRecordLevel, 0);
    if (StoreEntryRecord(app, rootRecord, tables) != 0) {
        FreeGroup({rootRecord});
        return -1;
    }
    tables->dirWritePos += kEntryRecordSize;

    const int read = ScanRoot16(drive, [&](const uint8_t* e) {
        if (!IsDirectory(e)) return true;
        if (!StoreMayEnter(drive, nullptr, FirstCluster(e), tables)) return true;
        uint8_t record[kEntryRecordSize];
        BuildEntryRecord(record, e);
        ResetEntryRecord(record, 1);
        ShowDirectoryNumber(dirSequence);
        ++dirSequence;
        return StoreDirectory16(app, drive, record, nullptr, tables) == 0;
    });
    FreeGroup({rootRecord});
    return read;
}

int Fat16Width::BuildTables(AppRecord* app, LogicalDrive* drive, RelationalTables* tables) {
    return BuildRelationalTables16(app, drive, tables);
}
