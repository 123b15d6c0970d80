// STEP 2: a new FAT built in the work copy from the drive's directory tree,
// one set of rules for both entry widths.
//
// The first pass walks every directory from the root, links each
// directory's own chain and notes every file's first cluster; the second
// pass chains every file from its own links in the two copies. A cluster
// whose links are both unusable is followed only into the next cluster that
// both copies call free and no entry names; otherwise the file ends there
// and the cut is counted. Bad-cluster marks of either copy are carried over
// and never handed out. On FAT32, directory clusters that no chain reaches
// are then attached behind the root; the directory sectors this changes are
// kept pending for STEP 5. A directory that cannot be read, a file or
// directory that a FAT copy chains on past the volume's last cluster (its
// boot sector gives the volume too few sectors: a FAT built for the volume
// so cut would lose that data), or a failed move, stops the rebuild with the
// image and the status as they were.
#include "directory/fat_rebuild.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/drive_letter.h"
#include "core/examination_gaps.h"
#include "directory/found_entries.h"
#include "directory/lost_directories32.h"
#include "directory/lost_places_restore.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
#include "fat/folder_entries.h"
#include "fat/long_name_run.h"
#include "fat/lost_chains.h"
#include "fat/relational_tables.h"
#include "fat/pending_sectors.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

constexpr uint32_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;
// Sectors of a directory cluster read at once.
constexpr uint32_t kChunkSectors = 8;
// How far after a directory cluster whose link was lost its next cluster is
// looked for, and how many such directories one run continues.
constexpr uint32_t kContinuationReach = 4096;
constexpr uint32_t kMaxCutDirectories = 64;

// Marks of the rebuild, one byte per cluster in extended memory, moved as
// the 16-bit word of two clusters (moves are made in whole words).
constexpr uint32_t kMarkBytes = 1;
constexpr uint32_t kMarkWordBytes = 2;
constexpr uint8_t kMarkFileStart = 1;    // a file's entry names it as its first cluster
constexpr uint8_t kMarkDirStart = 2;     // the first cluster of a directory walked
constexpr uint8_t kMarkFilesChained = 4;  // that directory's files are chained
constexpr uint8_t kMarkLinkedTo = 8;      // a lost cluster another lost one links to
constexpr uint8_t kMarkSeen = 16;         // met by the walk that measures a lost chain
constexpr uint8_t kMarkNotes = kMarkLinkedTo | kMarkSeen;  // notes of the lost chains, not of the tree

// Files whose chain ends before their size, held for the chains given back
// after the walk; a file past the list keeps the chain it has.
constexpr uint32_t kMaxShortFiles = 512;
// Files whose first cluster may lie inside another file's chain.
constexpr uint32_t kMaxSuspects = 64;
// Directory sectors and copied clusters' sectors one run holds pending for
// STEP 5 (each takes a kilobyte of conventional memory, as found and as
// repaired): past it, chains stay in use where they are and a file that
// shares clusters ends before them.
constexpr uint32_t kMaxPendingSectors = 256;
// Chains kept in FOUND.nnn in one run; the rest stay in use as they are.
constexpr uint32_t kMaxKeptChains = 10000;
// The root folders FOUND.000 to FOUND.999.
constexpr unsigned kFoundNumbers = 1000;

enum class Pass { Directories, Files };


template <class W>
class TreeRebuild {
public:
    TreeRebuild(AppRecord* app, LogicalDrive* d) : app_(app), d_(d) {}
    ~TreeRebuild() {
        if (marks_) ReleaseExtBlock(app_, &marks_);
        if (lostList_) ReleaseExtBlock(app_, &lostList_);
        ListFree(pending_);
    }

    int Run() {
        if (!Prepare()) return -1;
        ProcessGeneralMessages(kMsgBuildingTree, MsgKeep, nullptr, {ArgInt(1)});
        const bool built = Build();
        RemoveKeptBox(app_);
        if (!built) {
            if (readFailed_)
                ProcessGeneralMessages(kMsgDirectoryUnreadable, MsgWait, nullptr,
                                       {ArgChar(DriveLetter(d_)), ArgLong(failedSector_)});
            else if (pastEnd_ != 0)
                ProcessGeneralMessages(kMsgChainsPastEnd, MsgWait, nullptr,
                                       {ArgChar(DriveLetter(d_)), ArgLong(pastEnd_)});
            return -1;
        }
        AdoptPendingSectors(d_, &pending_);
        // A tree seen only in part is said so: STEP 2 refuses GOOD for it.
        d_->FatStatus = StatusRepairPending | InPartFindings(treeGaps_);
        if (restore_.capped)
            ProcessGeneralMessages(kMsgRestoredCapped, MsgWait, nullptr,
                                   {ArgChar(DriveLetter(d_)), ArgLong(kMaxRestoredPerRun)});
        // One box says what came back, what was kept, copied and cut.
        if (givenBack_ + keptFolders_ + keptFiles_ + copied_ + cuts_ > 0)
            ProcessGeneralMessages(kMsgChainsGivenBack, MsgWait, nullptr,
                                   {ArgChar(DriveLetter(d_)), ArgLong(givenBack_), ArgLong(keptFolders_),
                                    ArgLong(keptFiles_), ArgLong(copied_), ArgLong(cuts_)});
        if (leftInUse_ > 0)
            ProcessGeneralMessages(kMsgChainsLeftInUse, MsgWait, nullptr,
                                   {ArgChar(DriveLetter(d_)), ArgLong(leftInUse_)});
        return 0;
    }

private:
    // An entry's place: the logical sector of its directory and its index there.
    struct EntryPlace {
        uint32_t sector;
        uint32_t index;
    };
    // A file that ends before its size: its last cluster (0: none), the
    // clusters it has and needs, and the one lost chain that fits it.
    struct ShortFile {
        EntryPlace place;
        uint32_t tail;
        uint32_t have;
        uint32_t need;
        uint32_t blocked;  // another file's first cluster its link named, 0 for none
        uint32_t crossed;  // a cluster of another chain its link named (or its entry), 0 for none
        uint32_t head;     // its first cluster in this run, 0 for none
        uint32_t fit;
        uint32_t fits;
    };
    // A file whose first cluster the cluster before it links to.
    struct Suspect {
        EntryPlace place;
        uint32_t first;
        uint32_t need;
    };
    // The layout figures and the mark map; false (after a message) when the
    // drive gives nothing to rebuild from.
    bool Prepare() {
        spc_ = Get8(d_->BootArea, kBsSectorsPerCluster);
        clusterBytes_ = uint32_t(spc_) * kBsSectorBytes;
        pieceBytes_ = (spc_ < kChunkSectors ? spc_ : kChunkSectors) * kBsSectorBytes;
        n_ = W::ClusterCount(d_);
        last_ = n_ + 1;
        fatSectors_ = W::FatSectors(d_);
        const uint64_t entries = uint64_t(fatSectors_) * kBsSectorBytes / W::kEntryBytes;
        const uint64_t workKb = (uint64_t(fatSectors_) + 1) / 2;
        const uint64_t markKb = ((uint64_t(last_) + 2) * kMarkBytes + 1) / 1024 + 1;
        if (d_->FatImageHandle == 0) return false;  // its load has said why
        if (spc_ == 0 || n_ == 0 || entries <= last_ || workKb > kMaxExtKb || markKb > kMaxExtKb) {
            ProcessGeneralMessages(kMsgCannotRebuild, MsgWait, nullptr, {ArgChar(DriveLetter(d_))});
            return false;
        }
        workKb_ = static_cast<uint32_t>(workKb);
        fatEntries_ = entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(entries);
        const int marks = ReserveExtBlock(app_, static_cast<uint32_t>(markKb));
        if (marks <= 0) return false;
        marks_ = static_cast<uint16_t>(marks);
        return true;
    }

    bool Build() {
        // What the walks of the tree could not read, hold or reach.
        ExaminationWatch tree;
        // What the tree lost and the disk still places comes back first, so
        // that the walks below reach it.
        if ((d_->FatStatus & (FatLostFolders | FatDeletedInUse)) &&
            RestoreLostPlaces<W>(app_, d_, &pending_, &restore_) != 0)
            return Fail();
        if (ClearExtBlock(d_->FatImageHandle, fatSectors_ * 1024u, workKb_) != 0) return false;
        if (!CarryBadMarks()) return false;
        if (!WalkRoot(Pass::Directories) || !WalkRoot(Pass::Files) || !ContinueCutDirectories()) return false;
        treeGaps_ = tree.Gaps();
        if constexpr (!W::kFixedRoot) {
            // The search for lost directory clusters reads every cluster no
            // chain holds: one it cannot read is not known to be part of the
            // tree, but a search without its list or room is cut short.
            ExaminationWatch search;
            if (!FindLostDirectories()) return false;
            treeGaps_ |= search.Gaps() & ~(kGapUnreadable | kGapPastReach);
            ExaminationWatch attached;
            if (!AttachLostDirectories()) return false;
            treeGaps_ |= attached.Gaps();
        }
        // What no entry reaches goes back to its file, or is kept in FOUND.nnn.
        if (!KeepWhatNoEntryReaches()) return false;
        if (!SetWork(0, W::kEntry0) || !SetWork(1, W::kEntry1)) return false;
        // Clusters no entry leads to stay in use as START found them; the
        // walk that finds them again shows its numbers in the status panel.
        if (d_->FatStatus & FatLostChains) {
            uint8_t* under = SaveUnderWindow(windows::kStatusPanelPlace);
            if (under) DrawStatusPanel();
            const int kept = KeepLostChains<W>(app_, d_);
            RestoreUnderWindow(windows::kStatusPanelPlace, under);
            if (kept != 0) return Fail();
        }
        return CommitWorkFat();
    }

    bool Fail() {
        failed_ = true;
        return false;
    }
    bool ReadFailed(uint32_t sector) {
        readFailed_ = true;
        failedSector_ = sector;
        return Fail();
    }

    // Entry access; a failed move stops the rebuild.
    bool Get(uint32_t c, uint16_t copy, uint32_t& v) {
        if (MoveFatEntry(app_, d_, fatSectors_, W::kEntryBytes, c, copy, v, false) != 0) return Fail();
        return true;
    }
    uint32_t Work(uint32_t c) {
        uint32_t v = 0;
        Get(c, WorkFat, v);
        return v;
    }
    bool SetWork(uint32_t c, uint32_t v) {
        if (MoveFatEntry(app_, d_, fatSectors_, W::kEntryBytes, c, WorkFat, v, true) != 0)
            return Fail();
        return true;
    }
    // Block moves go by whole words: a cluster's mark is one byte of its word.
    static uint32_t MarkWordAt(uint32_t c) { return c * kMarkBytes / kMarkWordBytes * kMarkWordBytes; }
    uint8_t RawMark(uint32_t c) {
        uint8_t m[kMarkWordBytes] = {};
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), FromExt) != 0) Fail();
        return m[c * kMarkBytes % kMarkWordBytes];
    }
    // The tree's marks of a cluster, without the notes of the lost chains.
    uint8_t Mark(uint32_t c) { return static_cast<uint8_t>(RawMark(c) & ~kMarkNotes); }
    void SetRawMark(uint32_t c, uint8_t value) {
        uint8_t m[kMarkWordBytes] = {};
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), FromExt) != 0) Fail();
        m[c * kMarkBytes % kMarkWordBytes] = value;
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), ToExt) != 0) Fail();
    }
    void AddMark(uint32_t c, uint8_t bit) { SetRawMark(c, static_cast<uint8_t>(RawMark(c) | bit)); }
    void ClearMark(uint32_t c, uint8_t bit) { SetRawMark(c, static_cast<uint8_t>(RawMark(c) & ~bit)); }

    // End marks are the eight values at the top of the width.
    static constexpr uint32_t kEndMin = W::kEoc - 7;

    bool InVolume(uint32_t c) const { return c >= W::kFirstCluster && c <= last_; }
    // Whether a copy holds cluster `c`, past the last cluster but inside the
    // FAT, in a chain (a link or an end mark): then the volume goes on
    // further than its boot sector says, and the rebuild stops (false).
    bool NotChainedPastEnd(uint32_t c) {
        if (c <= last_ || c >= fatEntries_ || failed_) return !failed_;
        for (const uint16_t copy : {PrimaryFat, SecondaryFat}) {
            uint32_t v = 0;
            if (!Get(c, copy, v)) return false;
            if (W::IsLink(v) || (v & W::kEoc) >= kEndMin) {
                pastEnd_ = c;
                return Fail();
            }
        }
        return true;
    }
    // Not yet in a chain of this run (a carried bad mark gives way to the
    // tree's own evidence).
    bool Available(uint32_t c) {
        const uint32_t w = Work(c);
        return w == 0 || W::IsBad(w);
    }
    // A link the chain of `from` may follow.
    bool Acceptable(uint32_t v, uint32_t from) {
        return InVolume(v) && v != from && Available(v) && Mark(v) == 0 && !failed_;
    }

    // The two copies are read a sector of entries at a time (Prepare made
    // sure every entry up to last_ lies inside a copy).
    bool CarryBadMarks() {
        uint8_t primary[kBsSectorBytes], secondary[kBsSectorBytes];
        uint32_t loaded = 0xFFFFFFFFu;
        for (uint32_t c = W::kFirstCluster; c <= last_; ++c) {
            const uint32_t sector = c / W::kEntriesPerSector;
            if (sector != loaded) {
                const uint32_t at = sector * kBsSectorBytes;
                if (MoveFatImage(app_, d_, primary, kBsSectorBytes, FatCopyOffset(fatSectors_, PrimaryFat) + at,
                                 FromExt) != 0 ||
                    MoveFatImage(app_, d_, secondary, kBsSectorBytes, FatCopyOffset(fatSectors_, SecondaryFat) + at,
                                 FromExt) != 0)
                    return Fail();
                loaded = sector;
            }
            const uint32_t in = c % W::kEntriesPerSector * W::kEntryBytes;
            const uint32_t p = W::Read(primary + in), s = W::Read(secondary + in);
            if ((W::IsBad(p) || W::IsBad(s)) && !SetWork(c, W::kBad)) return false;
        }
        return true;
    }

    // --- Directory reads -------------------------------------------------

    // A cluster is read in pieces of at most kChunkSectors (a buffer is
    // smaller than a 64 KB cluster); `visit` (piece, its sectors, the
    // piece's first sector) returns false to stop. False when a read failed.
    template <class Visit>
    bool ForEachPiece(uint32_t c, uint8_t* buffer, Visit visit) {
        const uint32_t first = W::ClusterSector(d_, c);
        for (uint32_t at = 0; at < spc_ && !failed_; at += kChunkSectors) {
            const uint32_t count = spc_ - at < kChunkSectors ? spc_ - at : kChunkSectors;
            if (ReadRepairedSectors(d_, pending_, first + at, static_cast<uint8_t>(count), buffer) != 0)
                return ReadFailed(first + at);
            if (!visit(buffer, count, first + at)) break;
        }
        return !failed_;
    }
    // Scans a cluster's entries; `*ended` tells whether an end mark stopped it.
    // `self` is the first cluster of the directory scanned (0: the root),
    // which the ".." entries of its subdirectories name.
    bool ScanCluster(uint32_t c, uint8_t* buffer, Pass pass, uint16_t depth, uint32_t self, bool* ended) {
        *ended = false;
        return ForEachPiece(c, buffer, [&](uint8_t* piece, uint32_t count, uint32_t firstSector) {
            *ended = ScanEntries(piece, count * kEntriesPerSector, pass, depth, self, firstSector);
            return !*ended;
        });
    }
    uint8_t* TakePieceBuffer() {
        uint8_t* buffer = nullptr;
        if (AllocGroup({Slot(buffer, pieceBytes_)}) != 0) Fail();
        return buffer;
    }

    // --- The walks -------------------------------------------------------

    bool WalkRoot(Pass pass) {
        if constexpr (W::kFixedRoot) {
            // The fixed root, sector by sector: a first byte 0 ends it.
            const uint32_t sectors = Get16(d_->BootArea, kBsRootEntries) / kEntriesPerSector;
            const uint32_t first = RootDirectorySector16(d_);
            uint8_t* sector = nullptr;
            if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return Fail();
            NameScope scope(this, pass == Pass::Directories);
            bool ended = false;
            for (uint32_t i = 0; i < sectors && !ended && !failed_; ++i) {
                if (ReadRepairedSectors(d_, pending_, first + i, 1, sector) != 0) {
                    ReadFailed(first + i);
                    break;
                }
                ended = ScanEntries(sector, kEntriesPerSector, pass, 0, 0, first + i);
            }
            FreeGroup({sector});
            return scope.Close() && !failed_;
        } else {
            const uint32_t root = Get32(d_->BootArea, kBs32RootCluster);
            if (!InVolume(root)) {
                ProcessGeneralMessages(kMsgCannotRebuild, MsgWait, nullptr, {ArgChar(DriveLetter(d_))});
                return Fail();
            }
            if (pass == Pass::Directories) return WalkDirectoryChain(root, 0, 0, true);
            return WalkDirectoryFiles(root, 0);
        }
    }

    // Scans `count` entries of a directory buffer read from `firstSector` on;
    // true when an end mark ended the scan.
    bool ScanEntries(uint8_t* buffer, uint32_t count, Pass pass, uint16_t depth, uint32_t self,
                     uint32_t firstSector) {
        for (uint32_t i = 0; i < count && !failed_; ++i) {
            const uint8_t* e = buffer + i * kDirEntrySize;
            const uint32_t first = W::FirstCluster(e);
            // An entry whose data a copy holds past the last cluster.
            if (first > last_ && ClassifyEntry(e, first, fatEntries_ - 1) != EntryUse::Skip && !NotChainedPastEnd(first))
                return false;
            if (pass == Pass::Directories && names_ &&
                !NoteName(buffer + i * kDirEntrySize, {firstSector + i / kEntriesPerSector, i % kEntriesPerSector}))
                return false;
            switch (ClassifyEntry(e, first, last_)) {
            case EntryUse::End:
                // A mark with live entries after it hides them from DOS: it
                // becomes a deleted entry, and the scan goes on.
                if (pass == Pass::Directories && LiveEntryAfter(buffer, i, count)) {
                    if (!ReleaseHiddenMark(buffer, i, firstSector)) return false;
                    break;
                }
                return true;
            case EntryUse::Skip: break;
            case EntryUse::File:
                if (pass == Pass::Directories) {
                    if (Get32(e, kDeSize) > 0) AddMark(first, kMarkFileStart);
                } else {
                    ChainFile(e, EntryPlace{firstSector + i / kEntriesPerSector, i % kEntriesPerSector});
                }
                break;
            case EntryUse::Directory:
                // A folder's size is 0: a reader would take a size as a file's.
                if (pass == Pass::Files && Get32(e, kDeSize) != 0)
                    PatchEntry({firstSector + i / kEntriesPerSector, i % kEntriesPerSector},
                               [](uint8_t* entry) { Put32(entry, kDeSize, 0); });
                if (depth >= kMaxDirectoryDepth) {
                    NoteExaminationGap(kGapBound);  // the tree below is not seen
                    break;
                }
                if (pass == Pass::Directories) {
                    if (Available(first) && Mark(first) == 0) WalkDirectoryChain(first, depth + 1, self, false);
                } else if ((Mark(first) & (kMarkDirStart | kMarkFilesChained)) == kMarkDirStart) {
                    AddMark(first, kMarkFilesChained);
                    WalkDirectoryFiles(first, uint16_t(depth + 1));
                }
                break;
            }
        }
        return false;
    }

    // Whether an entry after `i` among `count` is one a walk takes.
    bool LiveEntryAfter(const uint8_t* buffer, uint32_t i, uint32_t count) const {
        for (uint32_t j = i + 1; j < count; ++j) {
            const uint8_t* e = buffer + j * kDirEntrySize;
            const EntryUse use = ClassifyEntry(e, W::FirstCluster(e), last_);
            if (use == EntryUse::File || use == EntryUse::Directory) return true;
        }
        return false;
    }
    // Entry `i` of a directory buffer, a 0 end mark, becomes deleted (E5)
    // in the buffer and in its pending sector.
    bool ReleaseHiddenMark(uint8_t* buffer, uint32_t i, uint32_t firstSector) {
        buffer[i * kDirEntrySize + kDeName] = kDeDeleted;
        ++released_;
        return PatchEntry({firstSector + i / kEntriesPerSector, i % kEntriesPerSector},
                          [](uint8_t* e) { e[kDeName] = kDeDeleted; });
    }

    // The next cluster of a directory from the copies' evidence, or end of
    // chain. A full cluster that both copies call free has lost its link: it
    // is noted, and once every chain of the tree is built the directory is
    // continued (ContinueCutDirectories).
    uint32_t NextDirectoryCluster(uint32_t c, bool hasEndMark, uint16_t depth, uint32_t self) {
        uint32_t p = 0, s = 0;
        if (!Get(c, PrimaryFat, p) || !Get(c, SecondaryFat, s)) return W::kEoc;
        if (!NotChainedPastEnd(p) || !NotChainedPastEnd(s)) return W::kEoc;
        if (Acceptable(p, c)) return p;
        if (Acceptable(s, c)) return s;
        // A folder's last cluster whose cut-off part was found goes on there.
        for (const DirectoryJoin& j : restore_.joins)
            if (j.after == c && Acceptable(j.first, c)) return j.first;
        if (p == 0 && s == 0 && !hasEndMark) {
            // A directory past the list is not continued: its rest is not seen.
            if (cutCount_ < kMaxCutDirectories)
                cutDirectories_[cutCount_++] = {c, depth, self};
            else
                NoteExaminationGap(kGapBound);
        }
        return W::kEoc;
    }

    // The cluster after `c`, within reach, that no chain holds and that
    // reads as a further directory cluster; 0 when there is none.
    uint32_t FindContinuation(uint32_t c) {
        for (uint32_t f = c + 1; f <= last_ && f - c <= kContinuationReach && !failed_; ++f)
            if (Work(f) == 0 && Mark(f) == 0 && ContinuesDirectory(f)) return f;
        return 0;
    }

    // Each directory whose link was lost goes on in the cluster found after
    // it; the clusters from there are linked by their evidence, their
    // entries walked and their files chained.
    bool ContinueCutDirectories() {
        uint8_t* buffer = TakePieceBuffer();
        if (!buffer) return false;
        for (uint32_t i = 0; i < cutCount_ && !failed_; ++i) {
            uint32_t c = cutDirectories_[i].cluster;
            const uint16_t depth = cutDirectories_[i].depth;
            const uint32_t self = cutDirectories_[i].self;
            for (uint32_t step = 0; step <= last_ && !failed_; ++step) {
                const uint32_t f = FindContinuation(c);
                if (f == 0 || !SetWork(c, f)) break;
                const uint32_t before = cutCount_;
                const uint32_t x = LinkDirectoryClusters(f, buffer, depth, self, true);
                // A link lost again further on is followed the same way.
                if (x == 0 || cutCount_ == before || cutDirectories_[cutCount_ - 1].cluster != x) break;
                --cutCount_;
                c = x;
            }
        }
        FreeGroup({buffer});
        return !failed_;
    }

    bool ContinuesDirectory(uint32_t c) {
        uint8_t sector[kBsSectorBytes];
        const uint32_t at = W::ClusterSector(d_, c);
        if (ReadRepairedSectors(d_, pending_, at, 1, sector) != 0) return false;
        return LooksLikeLostDirectory(sector, last_);
    }

    // Links a directory's clusters from `c` on by their evidence, walking
    // each cluster's entries (and, when `chainFiles`, chaining their files
    // at once). Returns the last cluster linked, 0 after a failure.
    uint32_t LinkDirectoryClusters(uint32_t c, uint8_t* buffer, uint16_t depth, uint32_t self, bool chainFiles) {
        NameScope scope(this, true);
        // Every cluster linked is taken once at most: the walk is bounded.
        for (uint32_t step = 0; step <= last_ && !failed_; ++step) {
            if (!SetWork(c, W::kEoc)) break;  // in the chain while its entries are walked
            bool ended = false;
            if (!ScanCluster(c, buffer, Pass::Directories, depth, self, &ended)) break;
            if (chainFiles && !ScanCluster(c, buffer, Pass::Files, depth, self, &ended)) break;
            const uint32_t next = NextDirectoryCluster(c, ended, depth, self);
            if (!SetWork(c, next) || next == W::kEoc) return scope.Close() && !failed_ ? c : 0;
            c = next;
        }
        return scope.Close() && !failed_ ? c : 0;
    }

    // --- Names within a directory ---------------------------------------

    // The names one directory's scan has met and its long-name run: a
    // second entry of a name gets a free "~n" alias (its slots the alias's
    // checksum), and slots that belong to no entry become deleted entries.
    struct NameScan {
        std::set<std::array<uint8_t, kDeNameSize + kDeExtSize>> names;
        LongNameRun run;
        uint32_t index = 0;
        EntryPlace places[32] = {};  // of the last entries met, by index % 32
    };
    // Opens a name scan for one directory's walk (the walk of a directory
    // inside it opens its own) and gives the one before it back.
    class NameScope {
    public:
        NameScope(TreeRebuild* r, bool open) : r_(r), outer_(r->names_) {
            if (open) r->names_ = &scan_;
        }
        ~NameScope() { r_->names_ = outer_; }
        // The slots left at the directory's end belong to no entry.
        bool Close() {
            if (r_->names_ != &scan_) return true;
            return r_->RemoveSlots(scan_, scan_.run.End());
        }

    private:
        TreeRebuild* r_;
        NameScan* outer_;
        NameScan scan_;
    };
    bool RemoveSlots(NameScan& n, unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            if (!PatchEntry(n.places[n.run.OrphanIndex(k) % 32], [](uint8_t* e) { e[kDeName] = kDeDeleted; }))
                return false;
            ++slotsRemoved_;
        }
        return true;
    }
    bool NoteName(uint8_t* e, EntryPlace at) {
        NameScan& n = *names_;
        n.places[n.index % 32] = at;
        if (!RemoveSlots(n, n.run.Feed(e, n.index++))) return false;
        if (e[kDeName] == kDeEndOfDirectory || e[kDeName] == kDeDeleted || e[kDeName] == kDeDot || IsLongNameSlot(e) ||
            (e[kDeAttr] & kAttrVolume))
            return true;
        std::array<uint8_t, kDeNameSize + kDeExtSize> name;
        std::memcpy(name.data(), e + kDeName, name.size());
        if (n.names.insert(name).second) return true;
        if (!AliasName(n.names, name)) return true;  // no free alias: left as it is
        std::memcpy(e + kDeName, name.data(), name.size());
        const uint8_t sum = ShortNameChecksum(name.data());
        if (!PatchEntry(at, [&](uint8_t* x) { std::memcpy(x + kDeName, name.data(), name.size()); })) return false;
        for (unsigned k = 0; k < n.run.OwnSlots(); ++k)
            if (!PatchEntry(n.places[n.run.OwnSlotIndex(k) % 32], [&](uint8_t* x) { x[kLfnChecksum] = sum; }))
                return false;
        n.names.insert(name);
        ++aliased_;
        return true;
    }
    // The first "~n" form of `name` that no entry met bears, into `name`.
    static bool AliasName(const std::set<std::array<uint8_t, kDeNameSize + kDeExtSize>>& names,
                          std::array<uint8_t, kDeNameSize + kDeExtSize>& name) {
        unsigned base = kDeNameSize;
        while (base > 1 && name[base - 1] == ' ') --base;
        for (unsigned number = 1; number < 10000; ++number) {
            char suffix[8];
            const int length = std::snprintf(suffix, sizeof suffix, "~%u", number);
            std::array<uint8_t, kDeNameSize + kDeExtSize> alias = name;
            const unsigned keep = std::min<unsigned>(base, kDeNameSize - unsigned(length));
            for (unsigned i = keep; i < kDeNameSize; ++i) alias[i] = ' ';
            std::memcpy(alias.data() + keep, suffix, unsigned(length));
            if (!names.count(alias)) {
                name = alias;
                return true;
            }
        }
        return false;
    }

    // First pass over one directory: links its chain and walks its entries.
    // A first cluster that does not read as a directory is passed over.
    bool WalkDirectoryChain(uint32_t first, uint16_t depth, uint32_t parent, bool isRoot) {
        uint8_t* buffer = TakePieceBuffer();
        if (!buffer) return false;
        const uint32_t sector = W::ClusterSector(d_, first);
        if (ReadRepairedSectors(d_, pending_, sector, 1, buffer) != 0) {
            FreeGroup({buffer});
            return ReadFailed(sector);
        }
        if (!isRoot && !ReadsAsDirectory(buffer)) {
            FreeGroup({buffer});
            return true;
        }
        AddMark(first, kMarkDirStart);
        if (isRoot || SetDotEntries(first, parent, buffer)) LinkDirectoryClusters(first, buffer, depth, isRoot ? 0 : first, false);
        FreeGroup({buffer});
        return !failed_;
    }

    // Second pass over one directory: along its chain in the work FAT.
    bool WalkDirectoryFiles(uint32_t first, uint16_t depth) {
        uint8_t* buffer = TakePieceBuffer();
        if (!buffer) return false;
        uint32_t c = first;
        for (uint32_t step = 0; step <= last_ && InVolume(c) && !failed_; ++step) {
            const uint32_t next = Work(c);
            bool ended = false;
            if (!ScanCluster(c, buffer, Pass::Files, depth, 0, &ended)) break;
            c = next;
        }
        FreeGroup({buffer});
        return !failed_;
    }

    // A file's chain from its own links, as long as its size needs. A file
    // that ends before that is noted: the chains no entry reaches are given
    // to it later, once every chain of the tree is built.
    void ChainFile(const uint8_t* e, EntryPlace place) {
        const uint32_t size = Get32(e, kDeSize);
        uint32_t c = W::FirstCluster(e);
        if (size == 0) return;
        const uint32_t need = ClustersFor(size);
        if (!Available(c)) {  // another chain holds its first cluster
            NoteShortFile(place, 0, 0, 0, need, 0, c);
            return;
        }
        // A first cluster the cluster before it links to in both copies may
        // lie inside another file's chain: the entry is noted, so that the
        // file whose chain runs into it can take it back.
        uint32_t p = 0, s = 0;
        if (c > kFat16FirstCluster && Get(c - 1, PrimaryFat, p) && Get(c - 1, SecondaryFat, s) && p == c && s == c &&
            suspectCount_ < kMaxSuspects)
            suspects_[suspectCount_++] = {place, c, need};
        const uint32_t head = c;
        uint32_t have = 1, blocked = 0, crossed = 0;
        if (!ChainOn(c, have, need, &blocked, &crossed) && !failed_)
            NoteShortFile(place, head, c, have, need, blocked, crossed);
    }
    // Chains a file on from `c`, its `have`-th cluster, by its links as far
    // as `need`, and ends it there; false when a link is missing first
    // (`c` and `have` then tell where it ends; `blocked` is another file's
    // first cluster its link named, `crossed` a cluster another chain of
    // this run holds, else 0).
    bool ChainOn(uint32_t& c, uint32_t& have, uint32_t need, uint32_t* blocked, uint32_t* crossed) {
        for (; have < need && !failed_; ++have) {
            uint32_t p = 0, s = 0;
            if (!Get(c, PrimaryFat, p) || !Get(c, SecondaryFat, s)) return false;
            if (!NotChainedPastEnd(p) || !NotChainedPastEnd(s)) return false;
            uint32_t next = Acceptable(p, c) ? p : Acceptable(s, c) ? s : FreeInBothAfter(c);
            if (next == 0) {
                SetWork(c, W::kEoc);
                for (const uint32_t v : {p, s}) {
                    if (*blocked == 0 && InVolume(v) && (Mark(v) & kMarkFileStart)) *blocked = v;
                    if (*crossed == 0 && InVolume(v) && v != c && !Available(v)) *crossed = v;
                }
                return false;
            }
            if (!SetWork(c, next)) return false;
            c = next;
        }
        SetWork(c, W::kEoc);
        return !failed_;
    }
    uint32_t ClustersFor(uint32_t size) const {
        return size / clusterBytes_ + (size % clusterBytes_ != 0 ? 1u : 0u);
    }

    // The next cluster after `c` not yet in a chain, when both copies call
    // it free and no entry names it; else 0.
    uint32_t FreeInBothAfter(uint32_t c) {
        for (uint32_t f = c + 1; f <= last_ && !failed_; ++f) {
            if (Work(f) != 0) continue;
            uint32_t p = 0, s = 0;
            if (!Get(f, PrimaryFat, p) || !Get(f, SecondaryFat, s)) return 0;
            return p == 0 && s == 0 && Mark(f) == 0 ? f : 0;
        }
        return 0;
    }

    // --- FAT32: lost directory clusters ---------------------------------

    // A subdirectory's "." names itself and its ".." its parent (0: the
    // root, where a lost cluster attached to the root put it too); a dot
    // entry that is missing where its slot is free is made. A slot that
    // holds another entry is left as it is.
    bool SetDotEntries(uint32_t first, uint32_t parent, uint8_t* sector) {
        uint8_t made[2 * kDirEntrySize];
        MakeDotEntries(made);
        bool changed = false;
        for (uint32_t k = 0; k < 2; ++k) {
            uint8_t* e = sector + k * kDirEntrySize;
            const uint32_t want = k == 0 ? first : parent;
            const bool free = e[kDeName] == kDeEndOfDirectory || e[kDeName] == kDeDeleted;
            const bool dot = e[kDeName] == kDeDot && e[kDeName + 1] == (k == 0 ? ' ' : kDeDot) &&
                             e[kDeName + 2] == ' ' && (e[kDeAttr] & kAttrDirectory);
            if (free) {
                std::memcpy(e, made + k * kDirEntrySize, kDirEntrySize);
            } else if (!dot || W::FirstCluster(e) == want || (k == 1 && want == 0 && NamesRoot(d_, W::FirstCluster(e)))) {
                continue;
            }
            W::SetFirstCluster(e, want);
            changed = true;
        }
        if (changed && PendSector(d_, &pending_, W::ClusterSector(d_, first), sector) != 0) return Fail();
        return true;
    }

    // --- FAT32: lost directory clusters ---------------------------------

    // End marks of a directory cluster become deleted entries, so that a
    // reader goes on into the clusters behind it; each sector changed is
    // kept pending.
    bool ReleaseEndMarks(uint32_t c, uint8_t* buffer) {
        return ForEachPiece(c, buffer, [&](uint8_t* piece, uint32_t count, uint32_t firstSector) {
            for (uint32_t s = 0; s < count; ++s) {
                uint8_t* sector = piece + s * kBsSectorBytes;
                bool changed = false;
                for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
                    uint8_t* e = sector + i * kDirEntrySize;
                    if (e[kDeName] != kDeEndOfDirectory || IsLongNameSlot(e) || (e[kDeAttr] & kAttrVolume)) continue;
                    e[kDeName] = kDeDeleted;
                    changed = true;
                }
                if (changed && PendSector(d_, &pending_, firstSector + s, sector) != 0) return Fail();
            }
            return true;
        });
    }

    // Lists the clusters that no chain of the tree holds and no entry names
    // and that read as further directory clusters. The work FAT and the
    // marks are read a sector at a time: nothing changes them while the
    // scan runs, and it asks in rising cluster order.
    bool FindLostDirectories() {
        uint8_t work[kBsSectorBytes], marks[kBsSectorBytes];
        uint32_t workAt = 0xFFFFFFFFu, marksAt = 0xFFFFFFFFu;
        const uint32_t workBase = FatCopyOffset(fatSectors_, WorkFat);
        const ClusterFilter unreached = [&](uint32_t c) {
            const uint32_t ws = c / W::kEntriesPerSector, ms = c * kMarkBytes / kBsSectorBytes;
            if (ws != workAt) {
                if (MoveExt(app_, work, d_->FatImageHandle, kBsSectorBytes, workBase + ws * kBsSectorBytes,
                            FromExt) != 0)
                    return !Fail();
                workAt = ws;
            }
            if (ms != marksAt) {
                if (MoveExt(app_, marks, marks_, kBsSectorBytes, ms * kBsSectorBytes, FromExt) != 0) return !Fail();
                marksAt = ms;
            }
            return W::Read(work + c % W::kEntriesPerSector * W::kEntryBytes) == 0 &&
                   marks[c * kMarkBytes % kBsSectorBytes] == 0;
        };
        uint32_t searchLast = 0;
        if (!LastClusterInUse(&searchLast)) return false;
        if (FindDirectoryClusters32(app_, d_, nullptr, last_, searchLast, unreached, &lostList_, &lostCount_) != 0)
            return Fail();
        return !failed_;
    }

    // The last cluster either copy holds in use, or last_ when neither holds
    // any (a FAT wiped whole leaves no bound). The search for lost
    // directory clusters ends there: past it lies space both copies call
    // free, where today's large volumes keep most of their clusters.
    bool LastClusterInUse(uint32_t* lastInUse) {
        constexpr uint32_t kWindowSectors = 64;
        std::array<uint8_t, kWindowSectors * kBsSectorBytes> window;
        const auto sectors = static_cast<uint32_t>(((uint64_t(last_) + 1) * W::kEntryBytes + kBsSectorBytes - 1) / kBsSectorBytes);
        uint32_t found = 0;
        for (const uint16_t copy : {PrimaryFat, SecondaryFat}) {
            // Windows from the top down, ending at the last one found so far.
            for (uint32_t end = sectors; end > 0 && !failed_;) {
                const uint32_t count = std::min(kWindowSectors, end);
                const uint32_t first = end - count;
                if (uint64_t(end) * W::kEntriesPerSector <= found) break;
                if (MoveFatImage(app_, d_, window.data(), count * kBsSectorBytes,
                                 FatCopyOffset(fatSectors_, copy) + first * kBsSectorBytes, FromExt) != 0)
                    return Fail();
                uint32_t i = AllZeroBytes(window.data(), count * kBsSectorBytes) ? 0 : count * W::kEntriesPerSector;
                for (; i > 0; --i) {
                    const uint32_t c = first * W::kEntriesPerSector + i - 1;
                    if (c <= last_ && c >= W::kFirstCluster && InUse(W::Read(window.data() + (i - 1) * W::kEntryBytes)))
                        break;
                }
                if (i > 0) {
                    found = std::max(found, first * W::kEntriesPerSector + i - 1);
                    break;
                }
                end = first;
            }
        }
        *lastInUse = found >= W::kFirstCluster ? found : last_;
        return !failed_;
    }

    uint32_t LostCluster(uint32_t i) {
        uint8_t number[kLostListBytesPerCluster];
        if (MoveExt(app_, number, lostList_, kLostListBytesPerCluster, i * kLostListBytesPerCluster, FromExt) != 0) {
            Fail();
            return 0;
        }
        return Get32(number, 0);
    }

    // After every chain of the tree is built, each listed cluster that no
    // chain reached is put behind the root, its entries are walked like the
    // root's and their files chained.
    bool AttachLostDirectories() {
        const uint32_t root = Get32(d_->BootArea, kBs32RootCluster);
        uint8_t* buffer = TakePieceBuffer();
        if (!buffer) return false;
        bool released = false;
        for (uint32_t i = 0; i < lostCount_ && !failed_; ++i) {
            const uint32_t x = LostCluster(i);
            if (!InVolume(x) || Work(x) != 0 || Mark(x) != 0) continue;
            const uint32_t tail = RootTail(root);
            if (tail == 0) break;
            if (!released) {
                if (!ReleaseRootEndMarks(root, buffer)) break;
                released = true;
            }
            if (!SetWork(tail, x) || !SetWork(x, W::kEoc) || !ReleaseEndMarks(x, buffer)) break;
            bool ended = false;
            if (!ScanCluster(x, buffer, Pass::Directories, 0, 0, &ended)) break;
            if (!ScanCluster(x, buffer, Pass::Files, 0, 0, &ended)) break;
        }
        FreeGroup({buffer});
        return !failed_;
    }

    // The last cluster of the root's chain in the work FAT, or 0.
    uint32_t RootTail(uint32_t root) {
        uint32_t c = root;
        for (uint32_t step = 0; step <= last_ && !failed_; ++step) {
            const uint32_t v = Work(c);
            if (!InVolume(v)) return c;
            c = v;
        }
        return 0;
    }

    bool ReleaseRootEndMarks(uint32_t root, uint8_t* buffer) {
        uint32_t c = root;
        for (uint32_t step = 0; step <= last_ && InVolume(c) && !failed_; ++step) {
            if (!ReleaseEndMarks(c, buffer)) return false;
            c = Work(c);
        }
        return !failed_;
    }


    // --- What no entry reaches -------------------------------------------

    // After the walks: chains go back to the files that end short of their
    // size; lost folders and then the other lost chains are kept in
    // FOUND.nnn; a file still short gets the size of what it holds.
    bool KeepWhatNoEntryReaches() {
        bool any = false;
        if (!MarkLinkedTo(&any)) return false;
        if (any) {
            uint8_t* buffer = TakePieceBuffer();
            if (!buffer) return false;
            const bool kept = KeepLostFolders(buffer);
            FreeGroup({buffer});
            if (!kept || !GiveBackChains()) return false;
        }
        if (!CopySharedClusters() || !SetShortSizes()) return false;
        return !any || KeepLostFiles();
    }

    static bool InUse(uint32_t v) { return v != W::kFree && !W::IsBad(v); }
    // A cluster both copies hold in use that no chain of this run holds and
    // no entry names.
    bool Lost(uint32_t c) {
        if (!InVolume(c) || failed_ || Work(c) != 0 || Mark(c) != 0) return false;
        uint32_t p = 0, s = 0;
        return Get(c, PrimaryFat, p) && Get(c, SecondaryFat, s) && InUse(p) && InUse(s);
    }
    // A lost cluster no other lost one links to: a lost chain begins there.
    bool LostHead(uint32_t c) { return Lost(c) && (RawMark(c) & kMarkLinkedTo) == 0; }
    // The link a lost cluster goes on with (copy 1's, as START reads it).
    uint32_t LostLink(uint32_t c) {
        uint32_t p = 0;
        Get(c, PrimaryFat, p);
        return p;
    }

    // Calls `visit(c, link)` for each lost cluster in rising order, with
    // copy 1's link. The work FAT, both copies and the marks are read a
    // window of entries at a time, and a window where either copy holds
    // nothing in use is passed over whole; `visit` may change marks of
    // notes only.
    template <class Visit>
    bool ForEachLost(Visit visit) {
        constexpr uint32_t kWindowSectors = 16;
        constexpr uint32_t kWindowEntries = kWindowSectors * W::kEntriesPerSector;
        std::array<uint8_t, kWindowSectors * kBsSectorBytes> work, primary, secondary;
        std::array<uint8_t, kWindowEntries * kMarkBytes> marks;
        const auto inUseNone = [](const uint8_t* bytes, uint32_t count) {
            if (AllZeroBytes(bytes, count * W::kEntryBytes)) return true;
            for (uint32_t i = 0; i < count; ++i)
                if (InUse(W::Read(bytes + i * W::kEntryBytes))) return false;
            return true;
        };
        for (uint32_t first = 0; first <= last_ && !failed_; first += kWindowEntries) {
            const uint32_t count = std::min(kWindowEntries, last_ + 1 - first);
            const uint32_t bytes = (count * W::kEntryBytes + kBsSectorBytes - 1) / kBsSectorBytes * kBsSectorBytes;
            const uint32_t at = first / W::kEntriesPerSector * kBsSectorBytes;
            if (MoveFatImage(app_, d_, primary.data(), bytes, FatCopyOffset(fatSectors_, PrimaryFat) + at,
                             FromExt) != 0)
                return Fail();
            if (inUseNone(primary.data(), count)) continue;
            if (MoveFatImage(app_, d_, secondary.data(), bytes, FatCopyOffset(fatSectors_, SecondaryFat) + at,
                             FromExt) != 0)
                return Fail();
            if (inUseNone(secondary.data(), count)) continue;
            const uint32_t markFirst = MarkWordAt(first);
            const uint32_t markBytes = (count * kMarkBytes + kMarkWordBytes - 1) / kMarkWordBytes * kMarkWordBytes;
            if (MoveExt(app_, work.data(), d_->FatImageHandle, bytes, FatCopyOffset(fatSectors_, WorkFat) + at,
                        FromExt) != 0 ||
                MoveExt(app_, marks.data(), marks_, markBytes, markFirst, FromExt) != 0)
                return Fail();
            for (uint32_t i = 0; i < count && !failed_; ++i) {
                const uint32_t c = first + i;
                const uint32_t in = i * W::kEntryBytes;
                const uint32_t p = W::Read(primary.data() + in);
                if (c < W::kFirstCluster || W::Read(work.data() + in) != 0 || !InUse(p) ||
                    !InUse(W::Read(secondary.data() + in)) || (marks[i * kMarkBytes] & ~kMarkNotes) != 0)
                    continue;
                visit(c, p);
            }
        }
        return !failed_;
    }

    // Notes each lost cluster that another lost cluster links to; `any`
    // tells whether a cluster is lost at all.
    bool MarkLinkedTo(bool* any) {
        return ForEachLost([&](uint32_t c, uint32_t next) {
            *any = true;
            if (next != c && Lost(next)) AddMark(next, kMarkLinkedTo);
        });
    }

    // The clusters of the lost chain from `head`, counted up to `cap`.
    uint32_t LostLength(uint32_t head, uint32_t cap) {
        uint32_t length = 0;
        uint32_t c = head;
        for (; length < cap && Lost(c) && (RawMark(c) & kMarkSeen) == 0; c = LostLink(c)) {
            AddMark(c, kMarkSeen);
            ++length;
        }
        for (uint32_t k = 0, x = head; k < length && !failed_; ++k, x = LostLink(x)) ClearMark(x, kMarkSeen);
        return length;
    }

    // Takes the lost chain from `head` into the work FAT, `cap` clusters at
    // most; `prev` (0: none) is linked to it. What is left of the chain
    // begins a chain of its own. Returns the last cluster taken, 0 for none.
    uint32_t TakeLostChain(uint32_t head, uint32_t cap, uint32_t prev, uint32_t* taken) {
        uint32_t c = head;
        *taken = 0;
        while (*taken < cap && Lost(c)) {
            if ((prev != 0 && !SetWork(prev, c)) || !SetWork(c, W::kEoc)) return 0;
            prev = c;
            ++*taken;
            c = LostLink(c);
        }
        if (*taken > 0 && Lost(c)) ClearMark(c, kMarkLinkedTo);
        return *taken > 0 ? prev : 0;
    }

    // Changes one entry where it lies, through the pending sectors.
    template <class Change>
    bool PatchEntry(EntryPlace at, Change change) {
        uint8_t sector[kBsSectorBytes];
        if (ReadRepairedSectors(d_, pending_, at.sector, 1, sector) != 0) return ReadFailed(at.sector);
        change(sector + at.index * kDirEntrySize);
        if (PendSector(d_, &pending_, at.sector, sector) != 0) return Fail();
        return true;
    }

    void NoteShortFile(EntryPlace place, uint32_t head, uint32_t tail, uint32_t have, uint32_t need,
                       uint32_t blocked, uint32_t crossed) {
        if (shortCount_ < kMaxShortFiles) {
            shortFiles_[shortCount_++] = {place, tail, have, need, blocked, crossed, head, 0, 0};
            return;
        }
        ++cuts_;
        NoteExaminationGap(kGapBound);  // its size is left as it is
    }

    // Gives file `f` the lost chain from `head`, as far as its size needs.
    bool GiveChain(ShortFile& f, uint32_t head) {
        if (f.tail == 0 && !PatchEntry(f.place, [&](uint8_t* e) { W::SetFirstCluster(e, head); })) return false;
        if (f.tail == 0) f.head = head;
        uint32_t taken = 0;
        const uint32_t last = TakeLostChain(head, f.need - f.have, f.tail, &taken);
        if (taken == 0) return !failed_;
        f.tail = last;
        f.have += taken;
        ++givenBack_;
        return !failed_;
    }

    // The chain that begins right after a short file's last cluster goes on
    // with it; a file whose link runs into another file's first cluster
    // takes that cluster back when the other file has a lost chain of its
    // own that fits it; else a file gets the one lost chain as long as it
    // still needs, where only that file needs that length.
    bool GiveBackChains() {
        for (uint32_t i = 0; i < shortCount_ && !failed_; ++i) {
            ShortFile& f = shortFiles_[i];
            if (f.tail != 0 && f.tail < last_ && LostHead(f.tail + 1) && !GiveChain(f, f.tail + 1)) return false;
        }
        if (!CountFits()) return false;
        for (uint32_t i = 0; i < shortCount_ && !failed_; ++i)
            if (!TakeBackFirstCluster(i)) return false;
        if (!CountFits()) return false;
        for (uint32_t i = 0; i < shortCount_ && !failed_; ++i) {
            ShortFile& f = shortFiles_[i];
            if (FitsAlone(i) && !GiveChain(f, f.fit)) return false;
        }
        return !failed_;
    }

    // For every short file, how many lost chains are as long as it still
    // needs, and the last of them.
    bool CountFits() {
        uint32_t longest = 0;
        for (uint32_t i = 0; i < shortCount_; ++i) {
            ShortFile& f = shortFiles_[i];
            f.fits = f.fit = 0;
            if (f.have < f.need) longest = std::max(longest, f.need - f.have);
        }
        if (longest == 0) return true;
        for (uint32_t h = kFat16FirstCluster; h <= last_ && !failed_; ++h) {
            if (!LostHead(h)) continue;
            const uint32_t length = LostLength(h, longest + 1);
            for (uint32_t i = 0; i < shortCount_; ++i) {
                ShortFile& f = shortFiles_[i];
                if (f.have < f.need && f.need - f.have == length) {
                    ++f.fits;
                    f.fit = h;
                }
            }
        }
        return !failed_;
    }
    // Whether short file `i` has one lost chain that fits and no other
    // short file has only that one.
    bool FitsAlone(uint32_t i) {
        const ShortFile& f = shortFiles_[i];
        if (f.have >= f.need || f.fits != 1) return false;
        for (uint32_t j = 0; j < shortCount_; ++j) {
            const ShortFile& g = shortFiles_[j];
            if (j != i && g.have < g.need && g.fits == 1 && g.fit == f.fit) return false;
        }
        return LostHead(f.fit);
    }

    // Short file `i` ran into the first cluster of a suspect file, whose
    // own clusters are a lost chain that fits it alone: the suspect gets
    // that chain, and file `i` goes on through the cluster it linked to.
    bool TakeBackFirstCluster(uint32_t i) {
        ShortFile& f = shortFiles_[i];
        if (f.blocked == 0 || f.have >= f.need || shortCount_ >= kMaxShortFiles) return true;
        const Suspect* z = nullptr;
        for (uint32_t k = 0; k < suspectCount_ && !z; ++k)
            if (suspects_[k].first == f.blocked) z = &suspects_[k];
        if (!z) return true;
        // The suspect's own chain: the one lost chain of its length, wanted
        // by no short file.
        uint32_t fits = 0, fit = 0;
        for (uint32_t h = kFat16FirstCluster; h <= last_ && !failed_ && fits < 2; ++h)
            if (LostHead(h) && LostLength(h, z->need + 1) == z->need) {
                ++fits;
                fit = h;
            }
        if (fits != 1) return !failed_;
        for (uint32_t j = 0; j < shortCount_; ++j)
            if (j != i && shortFiles_[j].have < shortFiles_[j].need && shortFiles_[j].fit == fit) return !failed_;
        // Free the suspect's chain in this run, then chain the file on.
        uint32_t c = z->first;
        for (uint32_t k = 0; k < z->need && InVolume(c) && !failed_; ++k) {
            const uint32_t next = Work(c);
            if (!SetWork(c, 0)) return false;
            c = next;
        }
        ClearMark(z->first, kMarkFileStart);
        uint32_t tail = f.tail, have = f.have, blocked = 0, crossed = 0;
        if (!SetWork(tail, z->first)) return false;
        tail = z->first;
        ++have;
        if (!ChainOn(tail, have, f.need, &blocked, &crossed) && failed_) return false;
        f.crossed = crossed;
        f.tail = tail;
        f.have = have;
        ++givenBack_;
        ShortFile& own = shortFiles_[shortCount_++];
        own = {z->place, 0, 0, z->need, 0, 0, 0, 0, 0};
        return GiveChain(own, fit);
    }

    // A file still short whose chain ran into a cluster of another chain
    // gets its own copy of the clusters it shares from there: free clusters
    // with the bytes copied, pending for STEP 5. Without room (or past the
    // run's bound) it ends before the shared cluster.
    bool CopySharedClusters() {
        uint8_t sector[kBsSectorBytes];
        for (uint32_t i = 0; i < shortCount_ && !failed_; ++i) {
            ShortFile& f = shortFiles_[i];
            if (f.crossed == 0 || f.have >= f.need || InOwnChain(f, f.crossed)) continue;
            const uint32_t before = f.have;
            uint32_t c = f.crossed;
            for (uint32_t step = 0; f.have < f.need && InVolume(c) && step <= last_ && !failed_; ++step) {
                if (!RoomToPend(spc_)) break;
                const uint32_t n = FreeCluster();
                if (n == 0) break;
                const uint32_t from = W::ClusterSector(d_, c), to = W::ClusterSector(d_, n);
                for (uint32_t k = 0; k < spc_; ++k) {
                    if (ReadRepairedSectors(d_, pending_, from + k, 1, sector) != 0) return ReadFailed(from + k);
                    if (PendSector(d_, &pending_, to + k, sector) != 0) return Fail();
                }
                if (f.tail == 0) {
                    if (!PatchEntry(f.place, [&](uint8_t* e) { W::SetFirstCluster(e, n); })) return false;
                    f.head = n;
                } else if (!SetWork(f.tail, n)) {
                    return false;
                }
                if (!SetWork(n, W::kEoc)) return false;
                f.tail = n;
                ++f.have;
                uint32_t p = 0;
                if (!Get(c, PrimaryFat, p) || p == c) break;
                c = p;
            }
            if (f.have > before) ++copied_;
        }
        return !failed_;
    }
    // Whether `c` is one of the clusters file `f` holds already (a chain
    // that loops back into itself shares nothing with another file).
    bool InOwnChain(const ShortFile& f, uint32_t c) {
        uint32_t x = f.head;
        for (uint32_t k = 0; k < f.have && InVolume(x) && !failed_; ++k, x = Work(x))
            if (x == c) return true;
        return false;
    }

    // A file still short of its size gets the size of the clusters it
    // holds; one that holds none is left empty.
    bool SetShortSizes() {
        for (uint32_t i = 0; i < shortCount_ && !failed_; ++i) {
            const ShortFile& f = shortFiles_[i];
            if (f.have >= f.need) continue;
            ++cuts_;
            const uint32_t bytes = f.have * clusterBytes_;
            const bool none = f.have == 0;
            if (!PatchEntry(f.place, [&](uint8_t* e) {
                    Put32(e, kDeSize, bytes);
                    if (none) W::SetFirstCluster(e, 0);
                }))
                return false;
        }
        return !failed_;
    }

    // --- FOUND.nnn ---------------------------------------------------------

    // A cluster both copies and this run leave free, searched from the
    // last one handed out; 0 when there is none.
    uint32_t FreeCluster() {
        for (uint32_t k = 0; k < n_ && !failed_; ++k) {
            const uint32_t c = kFat16FirstCluster + (freeHint_ + k) % n_;
            if (Work(c) != 0 || Mark(c) != 0) continue;
            uint32_t p = 0, s = 0;
            if (!Get(c, PrimaryFat, p) || !Get(c, SecondaryFat, s)) return 0;
            if (p != W::kFree || s != W::kFree) continue;
            freeHint_ = c - kFat16FirstCluster + 1;
            return c;
        }
        return 0;
    }

    // A new directory cluster at the end of a chain: every sector of it is
    // pending as zeros, the first as `first` when given.
    bool NewDirectoryCluster(uint32_t c, uint32_t prev, const uint8_t* first) {
        if (!RoomToPend(spc_ + 1u)) return NoRoom();
        const uint8_t zero[kBsSectorBytes] = {};
        const uint32_t at = W::ClusterSector(d_, c);
        for (uint32_t s = 0; s < spc_; ++s)
            if (PendSector(d_, &pending_, at + s, s == 0 && first ? first : zero) != 0) return Fail();
        if ((prev != 0 && !SetWork(prev, c)) || !SetWork(c, W::kEoc)) return false;
        AddMark(c, kMarkDirStart | kMarkFilesChained);
        return true;
    }

    // Whether `sectors` more pending sectors stay within the run's bound.
    bool RoomToPend(uint32_t sectors) const { return ListCount(pending_) + sectors <= kMaxPendingSectors; }

    // Visits every root entry with its place, in order, until `visit`
    // returns false.
    template <class Visit>
    bool ForEachRootEntry(Visit visit) {
        uint8_t sector[kBsSectorBytes];
        const auto scan = [&](uint32_t at) {
            if (ReadRepairedSectors(d_, pending_, at, 1, sector) != 0) return ReadFailed(at);
            for (uint32_t i = 0; i < kEntriesPerSector; ++i)
                if (!visit(EntryPlace{at, i}, sector + i * kDirEntrySize)) return false;
            return true;
        };
        if constexpr (W::kFixedRoot) {
            const uint32_t sectors = Get16(d_->BootArea, kBsRootEntries) / kEntriesPerSector;
            const uint32_t first = RootDirectorySector16(d_);
            for (uint32_t i = 0; i < sectors; ++i)
                if (!scan(first + i)) break;
        } else {
            uint32_t c = Get32(d_->BootArea, kBs32RootCluster);
            bool more = true;
            for (uint32_t step = 0; step <= last_ && InVolume(c) && more && !failed_; ++step, c = Work(c))
                for (uint32_t s = 0; s < spc_ && more; ++s) more = scan(W::ClusterSector(d_, c) + s);
        }
        return !failed_;
    }

    // Makes the folder FOUND.nnn in the root, under the first number no
    // root entry bears, in a free or deleted slot (FAT32: a new root
    // cluster when the root is full). False without a message when there
    // is no room: the chains then stay in use as they are.
    bool OpenFoundFolder() {
        if (foundFirst_ != 0) return true;
        if (noRoom_) return false;
        bool taken[kFoundNumbers] = {};
        // The slot: the first of the end marks that only end marks follow,
        // else the first deleted entry.
        EntryPlace end{}, deleted{};
        bool haveEnd = false, haveDeleted = false;
        if (!ForEachRootEntry([&](EntryPlace at, const uint8_t* e) {
                const int n = FoundFolderNumber(e);
                if (n >= 0) taken[n] = true;
                if (e[kDeName] != kDeEndOfDirectory) haveEnd = false;
                if (e[kDeName] == kDeEndOfDirectory && !haveEnd) {
                    end = at;
                    haveEnd = true;
                }
                if (e[kDeName] == kDeDeleted && !haveDeleted) {
                    deleted = at;
                    haveDeleted = true;
                }
                return true;
            }))
            return false;
        const bool haveSlot = haveEnd || haveDeleted;
        EntryPlace slot = haveEnd ? end : deleted;
        unsigned number = 0;
        while (number < kFoundNumbers && taken[number]) ++number;
        const uint32_t c = number < kFoundNumbers ? FreeCluster() : 0;
        if (c == 0) return NoRoom();
        if (!haveSlot) {
            if constexpr (W::kFixedRoot) {
                return NoRoom();
            } else {
                const uint32_t tail = RootTail(Get32(d_->BootArea, kBs32RootCluster));
                const uint32_t more = FreeCluster();
                if (tail == 0 || more == 0 || more == c) return NoRoom();
                if (!NewDirectoryCluster(more, tail, nullptr)) return false;
                slot = {W::ClusterSector(d_, more), 0};
            }
        }
        uint8_t first[kBsSectorBytes] = {};
        MakeDotEntries(first);
        W::SetFirstCluster(first, c);
        if (!NewDirectoryCluster(c, 0, first)) return false;
        uint8_t name[kDeNameSize + kDeExtSize];
        FoundFolderName(name, number);
        if (!PatchEntry(slot, [&](uint8_t* e) {
                MakeKeptEntry(e, name, kAttrDirectory, 0);
                W::SetFirstCluster(e, c);
            }))
            return false;
        foundFirst_ = foundTail_ = c;
        foundUsed_ = 2;
        return true;
    }
    bool NoRoom() {
        noRoom_ = true;
        return false;
    }

    // Adds an entry to FOUND.nnn, growing it by a cluster when full.
    bool AddFoundEntry(const uint8_t* name, uint8_t attributes, uint32_t first, uint32_t size) {
        if (foundUsed_ == uint32_t(spc_) * kEntriesPerSector) {
            const uint32_t c = FreeCluster();
            if (c == 0) return NoRoom();
            if (!NewDirectoryCluster(c, foundTail_, nullptr)) return false;
            foundTail_ = c;
            foundUsed_ = 0;
        }
        const EntryPlace at{W::ClusterSector(d_, foundTail_) + foundUsed_ / kEntriesPerSector,
                            foundUsed_ % kEntriesPerSector};
        if (!PatchEntry(at, [&](uint8_t* e) {
                MakeKeptEntry(e, name, attributes, size);
                W::SetFirstCluster(e, first);
            }))
            return false;
        ++foundUsed_;
        ++keptChains_;
        return true;
    }

    // Whether a sector opens with a "." and a ".." entry.
    static bool OpensFolder(const uint8_t* sector) {
        const uint8_t* dot = sector;
        const uint8_t* dotdot = sector + kDirEntrySize;
        return dot[kDeName] == kDeDot && dot[kDeName + 1] == ' ' && (dot[kDeAttr] & kAttrDirectory) &&
               dotdot[kDeName] == kDeDot && dotdot[kDeName + 1] == kDeDot && (dotdot[kDeAttr] & kAttrDirectory);
    }
    // Whether lost cluster `c` begins a lost folder; `sector` is read into.
    bool LostFolderAt(uint32_t c, uint8_t* sector) {
        if (!LostHead(c)) return false;
        const uint32_t at = W::ClusterSector(d_, c);
        if (ReadRepairedSectors(d_, pending_, at, 1, sector) != 0) return ReadFailed(at);
        return OpensFolder(sector);
    }

    // Each lost chain that opens with "." and ".." becomes FOUND.nnn\DIRnnnn:
    // first those whose ".." names no other lost folder, then the rest that
    // no folder walked took. Its tree is walked and its files chained.
    bool KeepLostFolders(uint8_t* buffer) {
        uint8_t parent[kBsSectorBytes];
        for (int round = 0; round < 2 && !failed_; ++round) {
            for (uint32_t h = kFat16FirstCluster; h <= last_ && !failed_; ++h) {
                if (!LostFolderAt(h, buffer)) continue;
                const uint32_t up = W::FirstCluster(buffer + kDirEntrySize);
                if (round == 0 && up != h && InVolume(up) && LostFolderAt(up, parent)) continue;
                if (keptChains_ >= kMaxKeptChains || !OpenFoundFolder()) return !failed_;
                uint8_t name[kDeNameSize + kDeExtSize];
                NumberedEntryName(name, "DIR", keptFolders_, 4, "");
                if (!AddFoundEntry(name, kAttrDirectory, h, 0)) return !failed_;
                ++keptFolders_;
                const uint32_t home = foundFirst_;
                if (!PatchEntry({W::ClusterSector(d_, h), 0}, [&](uint8_t* e) { W::SetFirstCluster(e, h); }) ||
                    !PatchEntry({W::ClusterSector(d_, h), 1}, [&](uint8_t* e) { W::SetFirstCluster(e, home); }))
                    return false;
                AddMark(h, kMarkDirStart | kMarkFilesChained);
                if (LinkDirectoryClusters(h, buffer, 2, h, true) == 0) return false;
            }
        }
        return !failed_;
    }

    // Every lost chain left becomes FOUND.nnn\FILEnnnn.CHK of the chain's
    // bytes: first the chains that begin somewhere, then what is left of
    // chains that only link in a ring. Past the bound, or without room for
    // FOUND.nnn or an entry, a chain stays in use as it lies, never freed.
    bool KeepLostFiles() {
        const uint32_t most = 0xFFFFFFFFu / clusterBytes_;
        for (int round = 0; round < 2 && !failed_; ++round) {
            for (uint32_t h = kFat16FirstCluster; h <= last_ && !failed_; ++h) {
                if (round == 0 ? !LostHead(h) : !Lost(h)) continue;
                const bool home = keptChains_ < kMaxKeptChains && !noRoom_ && OpenFoundFolder();
                uint32_t taken = 0;
                if (TakeLostChain(h, most, 0, &taken) == 0) return !failed_;
                uint8_t name[kDeNameSize + kDeExtSize];
                NumberedEntryName(name, "FILE", keptFiles_, 4, "CHK");
                if (home && AddFoundEntry(name, kAttrArchive, h, taken * clusterBytes_))
                    ++keptFiles_;
                else if (!failed_)
                    ++leftInUse_;
            }
        }
        return !failed_;
    }

    // --- The end ---------------------------------------------------------

    // The work region over both copies, sector by sector.
    bool CommitWorkFat() {
        uint8_t* sector = nullptr;
        if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return Fail();
        const uint16_t handle = d_->FatImageHandle;
        for (uint32_t i = 0; i < fatSectors_ && !failed_; ++i) {
            const uint32_t at = i * kBsSectorBytes;
            if (MoveExt(app_, sector, handle, kBsSectorBytes, FatCopyOffset(fatSectors_, WorkFat) + at, FromExt) != 0 ||
                PutFatSectorInBothCopies(app_, d_, fatSectors_, i, sector) != 0)
                Fail();
        }
        FreeGroup({sector});
        return !failed_;
    }

    AppRecord* app_;
    LogicalDrive* d_;
    uint8_t spc_ = 0;
    uint32_t clusterBytes_ = 0;
    uint32_t pieceBytes_ = 0;
    uint32_t n_ = 0;
    uint32_t last_ = 0;
    uint32_t fatSectors_ = 0;
    uint32_t fatEntries_ = 0;  // entries the FAT's sectors hold
    uint32_t pastEnd_ = 0;     // a cluster past the last that a copy chains, 0 when none
    uint32_t workKb_ = 0;
    uint16_t marks_ = 0;
    uint16_t lostList_ = 0;
    uint32_t lostCount_ = 0;
    uint32_t cuts_ = 0;
    ShortFile shortFiles_[kMaxShortFiles] = {};
    uint32_t shortCount_ = 0;
    Suspect suspects_[kMaxSuspects] = {};
    uint32_t suspectCount_ = 0;
    uint32_t released_ = 0;      // end marks that hid live entries, now deleted entries
    NameScan* names_ = nullptr;  // the name scan of the directory walked, null when none
    uint32_t aliased_ = 0;       // second entries of a name given an alias
    uint32_t slotsRemoved_ = 0;  // long-name slots that belonged to no entry
    uint32_t givenBack_ = 0;     // chains given back to their files
    uint32_t copied_ = 0;        // files given their own copy of clusters they shared
    uint32_t keptChains_ = 0;    // entries made in FOUND.nnn
    uint32_t keptFolders_ = 0;
    uint32_t keptFiles_ = 0;
    uint32_t leftInUse_ = 0;     // lost chains no entry could be made for, left in use
    uint32_t foundFirst_ = 0;    // FOUND.nnn's first and last cluster, 0 until made
    uint32_t foundTail_ = 0;
    uint32_t foundUsed_ = 0;     // entries used in its last cluster
    uint32_t freeHint_ = 0;
    bool noRoom_ = false;        // no cluster or root slot for FOUND.nnn or its entries
    uint32_t treeGaps_ = 0;  // what the walks of the tree met (core/examination_gaps.h)
    bool failed_ = false;
    bool readFailed_ = false;
    uint32_t failedSector_ = 0;
    ListNode* pending_ = nullptr;  // directory sectors this run changes
    LostRestore restore_;          // what came back before the walks
    struct CutDirectory {
        uint32_t cluster;  // the full cluster whose link both copies lost
        uint16_t depth;
        uint32_t self;     // the directory's first cluster (0: the root)
    };
    CutDirectory cutDirectories_[kMaxCutDirectories] = {};
    uint32_t cutCount_ = 0;
};

template <class W>
int Rebuild(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive) return -1;
    TreeRebuild<W> rebuild(app, drive);
    return rebuild.Run();
}

}  // namespace

int RebuildFat16(AppRecord* app, LogicalDrive* drive) { return Rebuild<Fat16Width>(app, drive); }
int RebuildFat32(AppRecord* app, LogicalDrive* drive) { return Rebuild<Fat32Width>(app, drive); }
