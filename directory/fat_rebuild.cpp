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

#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/drive_letter.h"
#include "core/examination_gaps.h"
#include "directory/lost_directories32.h"
#include "directory/lost_places_restore.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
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
        if (cuts_ > 0)
            ProcessGeneralMessages(kMsgFilesCut, MsgWait, nullptr, {ArgChar(DriveLetter(d_)), ArgLong(cuts_)});
        return 0;
    }

private:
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
    static uint32_t MarkWordAt(uint32_t c) { return c * kMarkBytes / kMarkWordBytes * kMarkWordBytes; }
    uint8_t Mark(uint32_t c) {
        uint8_t m[kMarkWordBytes] = {};
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), FromExt) != 0) Fail();
        return m[c * kMarkBytes % kMarkWordBytes];
    }
    void AddMark(uint32_t c, uint8_t bit) {
        uint8_t m[kMarkWordBytes] = {};
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), FromExt) != 0) Fail();
        m[c * kMarkBytes % kMarkWordBytes] |= bit;
        if (MoveExt(app_, m, marks_, kMarkWordBytes, MarkWordAt(c), ToExt) != 0) Fail();
    }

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
    bool ScanCluster(uint32_t c, uint8_t* buffer, Pass pass, uint16_t depth, bool parentIsRoot, bool* ended) {
        *ended = false;
        return ForEachPiece(c, buffer, [&](uint8_t* piece, uint32_t count, uint32_t) {
            *ended = ScanEntries(piece, count * kEntriesPerSector, pass, depth, parentIsRoot);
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
            bool ended = false;
            for (uint32_t i = 0; i < sectors && !ended && !failed_; ++i) {
                if (ReadRepairedSectors(d_, pending_, first + i, 1, sector) != 0) {
                    ReadFailed(first + i);
                    break;
                }
                ended = ScanEntries(sector, kEntriesPerSector, pass, 0, false);
            }
            FreeGroup({sector});
            return !failed_;
        } else {
            const uint32_t root = Get32(d_->BootArea, kBs32RootCluster);
            if (!InVolume(root)) {
                ProcessGeneralMessages(kMsgCannotRebuild, MsgWait, nullptr, {ArgChar(DriveLetter(d_))});
                return Fail();
            }
            if (pass == Pass::Directories) return WalkDirectoryChain(root, 0, false, true);
            return WalkDirectoryFiles(root, 0);
        }
    }

    // Scans `count` entries of a directory buffer; true when an end mark
    // ended the scan.
    bool ScanEntries(uint8_t* buffer, uint32_t count, Pass pass, uint16_t depth, bool parentIsRoot) {
        for (uint32_t i = 0; i < count && !failed_; ++i) {
            const uint8_t* e = buffer + i * kDirEntrySize;
            const uint32_t first = W::FirstCluster(e);
            // An entry whose data a copy holds past the last cluster.
            if (first > last_ && ClassifyEntry(e, first, fatEntries_ - 1) != EntryUse::Skip && !NotChainedPastEnd(first))
                return false;
            switch (ClassifyEntry(e, first, last_)) {
            case EntryUse::End: return true;
            case EntryUse::Skip: break;
            case EntryUse::File:
                if (pass == Pass::Directories) {
                    if (Get32(e, kDeSize) > 0) AddMark(first, kMarkFileStart);
                } else {
                    ChainFile(e);
                }
                break;
            case EntryUse::Directory:
                if (depth >= kMaxDirectoryDepth) {
                    NoteExaminationGap(kGapBound);  // the tree below is not seen
                    break;
                }
                if (pass == Pass::Directories) {
                    if (Available(first) && Mark(first) == 0) WalkDirectoryChain(first, depth + 1, parentIsRoot, false);
                } else if ((Mark(first) & (kMarkDirStart | kMarkFilesChained)) == kMarkDirStart) {
                    AddMark(first, kMarkFilesChained);
                    WalkDirectoryFiles(first, uint16_t(depth + 1));
                }
                break;
            }
        }
        return false;
    }

    // The next cluster of a directory from the copies' evidence, or end of
    // chain. A full cluster that both copies call free has lost its link: it
    // is noted, and once every chain of the tree is built the directory is
    // continued (ContinueCutDirectories).
    uint32_t NextDirectoryCluster(uint32_t c, bool hasEndMark, uint16_t depth) {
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
                cutDirectories_[cutCount_++] = {c, depth};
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
            for (uint32_t step = 0; step <= last_ && !failed_; ++step) {
                const uint32_t f = FindContinuation(c);
                if (f == 0 || !SetWork(c, f)) break;
                const uint32_t before = cutCount_;
                const uint32_t x = LinkDirectoryClusters(f, buffer, depth, true);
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
    uint32_t LinkDirectoryClusters(uint32_t c, uint8_t* buffer, uint16_t depth, bool chainFiles) {
        // Every cluster linked is taken once at most: the walk is bounded.
        for (uint32_t step = 0; step <= last_ && !failed_; ++step) {
            if (!SetWork(c, W::kEoc)) break;  // in the chain while its entries are walked
            bool ended = false;
            if (!ScanCluster(c, buffer, Pass::Directories, depth, false, &ended)) break;
            if (chainFiles && !ScanCluster(c, buffer, Pass::Files, depth, false, &ended)) break;
            const uint32_t next = NextDirectoryCluster(c, ended, depth);
            if (!SetWork(c, next) || next == W::kEoc) return failed_ ? 0 : c;
            c = next;
        }
        return failed_ ? 0 : c;
    }

    // First pass over one directory: links its chain and walks its entries.
    // A first cluster that does not read as a directory is passed over.
    bool WalkDirectoryChain(uint32_t first, uint16_t depth, bool parentIsRoot, bool isRoot) {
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
        if (!parentIsRoot || PointParentAtRoot(first, buffer)) LinkDirectoryClusters(first, buffer, depth, false);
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
            if (!ScanCluster(c, buffer, Pass::Files, depth, false, &ended)) break;
            c = next;
        }
        FreeGroup({buffer});
        return !failed_;
    }

    // A file's chain from its own links, as long as its size needs.
    void ChainFile(const uint8_t* e) {
        const uint32_t size = Get32(e, kDeSize);
        uint32_t c = W::FirstCluster(e);
        if (size == 0) return;
        if (!Available(c)) {  // another chain holds its first cluster
            ++cuts_;
            return;
        }
        const uint32_t need = size / clusterBytes_ + (size % clusterBytes_ != 0 ? 1u : 0u);
        for (uint32_t i = 1; i < need && !failed_; ++i) {
            uint32_t p = 0, s = 0;
            if (!Get(c, PrimaryFat, p) || !Get(c, SecondaryFat, s)) return;
            if (!NotChainedPastEnd(p) || !NotChainedPastEnd(s)) return;
            uint32_t next = Acceptable(p, c) ? p : Acceptable(s, c) ? s : FreeInBothAfter(c);
            if (next == 0) {
                SetWork(c, W::kEoc);
                ++cuts_;
                return;
            }
            if (!SetWork(c, next)) return;
            c = next;
        }
        SetWork(c, W::kEoc);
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

    // A subdirectory met in an attached cluster now lies in the root: its
    // ".." entry is pointed at the root (cluster 0).
    bool PointParentAtRoot(uint32_t first, uint8_t* sector) {
        uint8_t* dotdot = sector + kDirEntrySize;
        if (dotdot[kDeName] != kDeDot || dotdot[kDeName + 1] != kDeDot) return true;
        if (W::FirstCluster(dotdot) == 0) return true;
        Put16(dotdot, kDeStart, 0);
        Put16(dotdot, kDeStartHi, 0);
        if (PendSector(d_, &pending_, W::ClusterSector(d_, first), sector) != 0) return Fail();
        return true;
    }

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
        if (FindDirectoryClusters32(app_, d_, nullptr, last_, unreached, &lostList_, &lostCount_) != 0) return Fail();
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
            if (!ScanCluster(x, buffer, Pass::Directories, 0, true, &ended)) break;
            if (!ScanCluster(x, buffer, Pass::Files, 0, false, &ended)) break;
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
    uint32_t treeGaps_ = 0;  // what the walks of the tree met (core/examination_gaps.h)
    bool failed_ = false;
    bool readFailed_ = false;
    uint32_t failedSector_ = 0;
    ListNode* pending_ = nullptr;  // directory sectors this run changes
    LostRestore restore_;          // what came back before the walks
    struct CutDirectory {
        uint32_t cluster;  // the full cluster whose link both copies lost
        uint16_t depth;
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
