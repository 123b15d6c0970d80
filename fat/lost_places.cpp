// The lost chains placed, over the entry width. Each chain's first sector
// is read once; then every folder of the tree, and every lost folder, is
// read along its chain for the entries that name lost chains; cut-off
// parts are read last, once the folder they continue is known. Every
// folder is read at most twice and no chain further than a folder can be
// long (65,536 entries), so the work is bounded by the tree and the lost
// chains examined.
#include "fat/lost_places.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
#include "fat/fat_width.h"
#include "fat/pending_sectors.h"
#include "fat/relational_tables.h"
#include "memory/ext_arena.h"

namespace {

LostPlaceObserver& Observer() {
    static LostPlaceObserver observer;
    return observer;
}

constexpr uint32_t kEntriesPerSector = kBsSectorBytes / kDirEntrySize;
// A folder holds at most this many entries.
constexpr uint32_t kMaxFolderEntries = 65536;
// Slots of the longest long name (20 x 13 characters hold 255).
constexpr size_t kMaxSlots = 20;
constexpr uint8_t kStandIn = '_';

bool IsDotEntry(const uint8_t* e) { return e[kDeName] == kDeDot; }
bool IsDotNamed(const uint8_t* e, bool twoDots) {
    static constexpr char kDot[] = ".          ", kDotDot[] = "..         ";
    return std::memcmp(e, twoDots ? kDotDot : kDot, kDeNameSize + kDeExtSize) == 0 && (e[kDeAttr] & kAttrDirectory);
}

// Whether `b` may begin an 8.3 name as stored (0x05 stands for 0xE5).
bool GoodFirstByte(uint8_t b) {
    if (b == kDeDeleted || b == kDeEndOfDirectory || b == ' ' || b == kDeDot) return false;
    for (const uint8_t bad : InvalidNameChars) {
        if (bad == kNameCharsEnd) break;
        if (b == bad) return b == kDeStandsForE5;
    }
    return true;
}

// Whether a first sector reads as a further cluster of a folder: its first
// entry that is not deleted or a long-name slot is a file or folder a walk
// would take, and so is every entry after it up to an end mark. Code-page
// and long names pass; a dot entry, a label or an end mark first do not.
template <class W>
bool ReadsAsFolderPart(const uint8_t* sector, uint32_t last) {
    bool any = false;
    for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
        const uint8_t* e = sector + i * kDirEntrySize;
        if (e[kDeName] == kDeEndOfDirectory) return any;
        if (IsLongNameSlot(e) || e[kDeName] == kDeDeleted) continue;
        const EntryUse use = ClassifyEntry(e, W::FirstCluster(e), last);
        if ((use != EntryUse::File && use != EntryUse::Directory) || IsUnreadableEntry(e)) return false;
        any = true;
    }
    return any;
}

// One entry read in a folder scan, with where it lies.
struct SeenEntry {
    EntryPlace at;
    std::array<uint8_t, kDirEntrySize> bytes;
};

// What a folder scan found of the folder's end.
struct FolderEnd {
    uint32_t last = 0;  // its last cluster; 0 for the fixed root
    bool full = false;  // no end mark anywhere in it: a reader goes on past its chain
    bool claimed = false;
};

template <class W>
class LostPlacer {
public:
    LostPlacer(AppRecord* app, LogicalDrive* d, const RelationalTables* tables, ListNode* overlay, LostPlaces& out)
        : app_(app), d_(d), tables_(tables), overlay_(overlay), out_(out) {
        spc_ = Get8(d->BootArea, kBsSectorsPerCluster);
        clusterBytes_ = uint32_t(spc_) * kBsSectorBytes;
        last_ = W::ClusterCount(d) + 1;
        if constexpr (!W::kFixedRoot) rootCluster_ = Get32(d->BootArea, kBs32RootCluster);
        maxClusters_ = clusterBytes_ ? kMaxFolderEntries * kDirEntrySize / clusterBytes_ + 1 : 0;
    }

    void Run(const std::vector<LostChain>& chains) {
        if (spc_ == 0) return;
        for (const LostChain& c : chains) {
            LostPlace p;
            p.chain = c;
            out_.places.push_back(std::move(p));
        }
        order_.resize(out_.places.size());
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::sort(order_.begin(), order_.end(),
                  [&](size_t a, size_t b) { return out_.places[a].chain.first < out_.places[b].chain.first; });
        for (LostPlace& p : out_.places) Classify(p);

        // The tree's folders, then the lost folders, for the entries naming
        // lost chains and for where each folder ends.
        ScanFolder(kRootKey, RootStart(), nullptr, true);
        uint8_t record[kEntryRecordSize];
        for (uint32_t at = 0; tables_ && tables_->dirTable != 0 && at < tables_->dirWritePos; at += kEntryRecordSize) {
            if (LoadRecord64(app_, record, tables_->dirTable, at) != 0) break;
            if (Get16(record, EntryRecordLevel) == 0) continue;
            const uint32_t first = W::FirstCluster(record);
            if (Inside(first)) ScanFolder(Key(first), first, nullptr, true);
        }
        for (LostPlace& p : out_.places)
            if (p.kind == LostKind::Folder) ScanFolder(p.chain.first, p.chain.first, &p, true);
        // Parts: first for the subfolders they list, then for what they name.
        for (LostPlace& p : out_.places)
            if (p.kind == LostKind::FolderPart) ScanFolder(kNoFolder, p.chain.first, &p, false, true);
        JoinParts();
        for (LostPlace& p : out_.places)
            if (p.kind == LostKind::FolderPart && p.parent != kNoFolder)
                ScanFolder(p.parent, p.chain.first, &p, true, true);
        for (LostPlace& p : out_.places) {
            p.named = p.deletedEntries == 1 && !clash_.count(&p - out_.places.data()) && p.kind != LostKind::FolderPart;
            if (p.inside) continue;
            if (p.kind == LostKind::Folder) ++out_.folders;
            if (p.kind == LostKind::FolderPart) ++out_.parts;
            if (p.kind == LostKind::Data && p.named) ++out_.deleted;
        }
    }

private:
    bool Inside(uint32_t c) const { return c >= 2 && c <= last_; }
    // FAT32 folders name the root by 0 in "..", some by its cluster.
    uint32_t Key(uint32_t cluster) const { return cluster == rootCluster_ && rootCluster_ != 0 ? kRootKey : cluster; }
    uint32_t RootStart() const { return W::kFixedRoot ? 0 : rootCluster_; }

    LostPlace* Find(uint32_t first) {
        auto it = std::lower_bound(order_.begin(), order_.end(), first,
                                   [&](size_t i, uint32_t c) { return out_.places[i].chain.first < c; });
        return it != order_.end() && out_.places[*it].chain.first == first ? &out_.places[*it] : nullptr;
    }

    bool Read(uint32_t sector, uint8_t* buffer) {
        return ReadRepairedSectors(d_, overlay_, sector, 1, buffer) == 0;
    }

    // The one read of a lost chain: what its first sector holds.
    void Classify(LostPlace& p) {
        uint8_t sector[kBsSectorBytes];
        if (!Inside(p.chain.first) || !Read(W::ClusterSector(d_, p.chain.first), sector)) return;
        if (IsDotNamed(sector, false) && W::FirstCluster(sector) == p.chain.first &&
            IsDotNamed(sector + kDirEntrySize, true)) {
            p.kind = LostKind::Folder;
            const uint32_t up = W::FirstCluster(sector + kDirEntrySize);
            p.parent = up == 0 ? kRootKey : Inside(up) ? Key(up) : kNoFolder;
        } else if (ReadsAsFolderPart<W>(sector, last_)) {
            p.kind = LostKind::FolderPart;
        }
    }

    // The next cluster of a folder's chain as the tree walks take it; 0 at
    // the chain's end.
    uint32_t NextCluster(uint32_t c) {
        const uint32_t v = TreeLink<W>(app_, d_, c);
        return W::IsLink(v) && Inside(v) && v != c ? v : 0;
    }

    // Reads the folder from `first` (0: the fixed root) along its chain,
    // entry by entry. `key` is the folder the entries belong to (kNoFolder
    // while a part's folder is not known: nothing is named then); `owner`
    // the lost chain read, when it is one (`part` when a part); `name` looks
    // for deleted entries that name lost chains.
    void ScanFolder(uint32_t key, uint32_t first, LostPlace* owner, bool name, bool part = false) {
        if (key != kNoFolder && name && !scanned_.insert({key, first}).second) return;
        std::vector<SeenEntry> run;  // long-name slots just before the entry
        std::vector<std::array<uint8_t, 11>> names;
        std::vector<size_t> matched;
        bool ended = false;
        uint32_t lastCluster = 0;
        uint8_t sector[kBsSectorBytes];
        const auto scanSector = [&](uint32_t s) {
            if (!Read(s, sector)) return false;
            for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
                const uint8_t* e = sector + i * kDirEntrySize;
                if (e[kDeName] == kDeEndOfDirectory) {
                    ended = true;
                    return false;
                }
                SeenEntry seen{{s, static_cast<uint16_t>(i * kDirEntrySize)}, {}};
                std::memcpy(seen.bytes.data(), e, kDirEntrySize);
                if (IsLongNameSlot(e)) {
                    if (run.size() >= kMaxSlots) run.erase(run.begin());
                    run.push_back(seen);
                    continue;
                }
                if (!(e[kDeAttr] & kAttrVolume) && !IsDotEntry(e)) {
                    if (e[kDeName] == kDeDeleted) {
                        if (key != kNoFolder && name) Deleted(key, seen, run, matched);
                    } else {
                        Live(e, owner, part && name, names);
                    }
                }
                run.clear();
            }
            return true;
        };
        if (first == 0) {
            if constexpr (W::kFixedRoot) {
                const uint32_t at = Get16(d_->BootArea, kBsReservedSectors) +
                                    uint32_t(Get8(d_->BootArea, kBsFatCount)) * W::FatSectors(d_);
                const uint32_t count = Get16(d_->BootArea, kBsRootEntries) / kEntriesPerSector;
                for (uint32_t s = 0; s < count && scanSector(at + s); ++s) {
                }
            }
        } else {
            uint32_t c = first;
            for (uint32_t step = 0; c != 0 && step < maxClusters_ && !ended; ++step) {
                lastCluster = c;
                // A lost chain this folder's own chain runs into (through
                // the other copy) is no lost part of it.
                if (c != first)
                    if (LostPlace* p = Find(c)) p->inside = true;
                const uint32_t at = W::ClusterSector(d_, c);
                bool read = true;
                for (uint32_t s = 0; s < spc_ && read; ++s) read = scanSector(at + s);
                if (!read) break;
                c = NextCluster(c);
            }
        }
        // Where a part ends is not a folder's end.
        if (!part && key != kNoFolder) ends_[key] = FolderEnd{lastCluster, !ended && lastCluster != 0, false};
        // A name given back must be free in its folder.
        for (const size_t i : matched) {
            const LostPlace& p = out_.places[i];
            if (std::find(names.begin(), names.end(), p.name) != names.end())
                clash_.insert(i);
            else
                names.push_back(p.name);
        }
    }
    // A live entry: in a lost folder or part, what it names comes back with
    // it. A part read the second time (`again`) was counted the first.
    void Live(const uint8_t* e, LostPlace* owner, bool again, std::vector<std::array<uint8_t, 11>>& names) {
        std::array<uint8_t, 11> n{};
        std::memcpy(n.data(), e, n.size());
        names.push_back(n);
        if (!owner || again) return;
        const bool folder = (e[kDeAttr] & kAttrDirectory) != 0;
        if (LostPlace* p = Find(W::FirstCluster(e))) {
            p->inside = true;
            // A subfolder listed in a part names the folder it belongs to.
            if (owner->kind == LostKind::FolderPart && folder && p->kind == LostKind::Folder)
                evidence_[size_t(owner - out_.places.data())].insert(p->parent);
        }
        (folder ? owner->folders : owner->files)++;
    }

    // A deleted entry naming a lost chain of its kind that it fits.
    void Deleted(uint32_t key, const SeenEntry& seen, const std::vector<SeenEntry>& run, std::vector<size_t>& matched) {
        const uint8_t* e = seen.bytes.data();
        LostPlace* p = Find(W::FirstCluster(e));
        if (!p || p->inside) return;
        const bool folder = (e[kDeAttr] & kAttrDirectory) != 0;
        if (p->kind == LostKind::Folder) {
            if (!folder || p->parent != key) return;
        } else if (p->kind == LostKind::Data) {
            const uint32_t size = Get32(e, kDeSize);
            const uint64_t need = (uint64_t(size) + clusterBytes_ - 1) / clusterBytes_;
            if (folder || size == 0 || need != p->chain.length) return;
            p->parent = key;
        } else {
            return;
        }
        if (++p->deletedEntries > 1) return;
        p->entry = seen.at;
        p->size = folder ? 0 : Get32(e, kDeSize);
        std::memcpy(p->name.data(), e, p->name.size());
        p->name[0] = kStandIn;
        TakeLongName(*p, run);
        matched.push_back(size_t(p - out_.places.data()));
    }

    // The slots before the entry, nearest first, give its long name; their
    // checksum then tells the one first byte the 8.3 name had.
    void TakeLongName(LostPlace& p, const std::vector<SeenEntry>& run) {
        if (run.empty()) return;
        const uint8_t sum = run.back().bytes[kLfnChecksum];
        std::vector<EntryPlace> slots;
        std::u16string name;
        bool ended = false;
        for (auto it = run.rbegin(); it != run.rend() && !ended; ++it) {
            const uint8_t* s = it->bytes.data();
            if (s[kLfnChecksum] != sum || s[kLfnType] != 0) break;
            const uint8_t id = s[kLfnId];
            const uint8_t number = static_cast<uint8_t>(slots.size() + 1);
            if (id != kDeDeleted && (id & kLfnSequenceMask) != number) return;
            slots.push_back(it->at);
            for (const unsigned at : {kLfnName0, kLfnName5, kLfnName11}) {
                const unsigned count = at == kLfnName0 ? 5 : at == kLfnName5 ? 6 : 2;
                for (unsigned k = 0; k < count && !ended; ++k) {
                    const uint16_t unit = Get16(s, at + 2 * k);
                    if (unit == 0)
                        ended = true;
                    else
                        name.push_back(static_cast<char16_t>(unit));
                }
            }
            if (id != kDeDeleted && (id & kLfnLastSlot)) ended = true;
        }
        if (slots.empty() || name.empty()) return;
        std::array<uint8_t, 11> candidate = p.name;
        for (unsigned b = 1; b < 256; ++b) {
            candidate[0] = static_cast<uint8_t>(b);
            if (LongNameChecksum(candidate.data()) != sum) continue;
            // The checksum leaves exactly one byte; it must be one a name may begin with.
            if (!GoodFirstByte(candidate[0])) return;
            p.name = candidate;
            p.slots = std::move(slots);
            p.longName = std::move(name);
            return;
        }
    }

    // Each part is joined behind the one folder it continues: the folder its
    // subfolders name in "..", else the folder whose chain ends just before
    // it, else the only folder that ends without an end mark when this part
    // is the only one left. The folder must end full, with no end mark.
    void JoinParts() {
        std::vector<size_t> open;
        for (size_t i = 0; i < out_.places.size(); ++i) {
            LostPlace& p = out_.places[i];
            if (p.kind != LostKind::FolderPart) continue;
            uint32_t folder = kNoFolder;
            const auto ev = evidence_.find(i);
            if (ev != evidence_.end()) {
                if (ev->second.size() == 1) folder = *ev->second.begin();
                if (folder == kNoFolder) continue;  // its subfolders disagree, or name no folder
            } else {
                for (const auto& [key, end] : ends_)
                    if (end.full && !end.claimed && end.last + 1 == p.chain.first) folder = key;
            }
            if (folder == kNoFolder) {
                open.push_back(i);
                continue;
            }
            Join(p, folder);
        }
        if (open.size() != 1) return;
        uint32_t only = kNoFolder, count = 0;
        for (const auto& [key, end] : ends_)
            if (end.full && !end.claimed) {
                only = key;
                ++count;
            }
        if (count == 1) Join(out_.places[open[0]], only);
    }
    void Join(LostPlace& p, uint32_t folder) {
        const auto end = ends_.find(folder);
        if (end == ends_.end() || !end->second.full || end->second.claimed || end->second.last == 0) return;
        end->second.claimed = true;
        p.parent = folder;
        p.joinAfter = end->second.last;
    }

    AppRecord* app_;
    LogicalDrive* d_;
    const RelationalTables* tables_;
    ListNode* overlay_;
    LostPlaces& out_;
    uint8_t spc_ = 0;
    uint32_t clusterBytes_ = 0;
    uint32_t last_ = 0;
    uint32_t rootCluster_ = 0;
    uint32_t maxClusters_ = 0;
    std::vector<size_t> order_;  // places by first cluster
    std::set<std::pair<uint32_t, uint32_t>> scanned_;
    std::map<uint32_t, FolderEnd> ends_;
    std::map<size_t, std::set<uint32_t>> evidence_;  // part: the folders its subfolders name
    std::set<size_t> clash_;
};

constexpr unsigned kMaxPathDepth = 64;

// The 8.3 path of a folder of the tree from the tables (tree order, with
// levels); false when the tables do not hold it.
bool TreeFolderPath(AppRecord* app, const RelationalTables* tables, uint32_t cluster, bool fat32, std::string& out) {
    if (!tables || tables->dirTable == 0) return false;
    std::vector<std::string> names;
    uint8_t record[kEntryRecordSize];
    for (uint32_t at = 0; at < tables->dirWritePos; at += kEntryRecordSize) {
        if (LoadRecord64(app, record, tables->dirTable, at) != 0) return false;
        const uint16_t level = Get16(record, EntryRecordLevel);
        if (level == 0 || level > kMaxDirectoryDepth + 1) continue;
        names.resize(level - 1u);
        char text[kEntryNameBufferSize];
        FormatEntryName(record, text);
        names.emplace_back(text);
        const uint32_t first = fat32 ? GetFirstCluster32(record) : Get16(record, kDeStart);
        if (first == cluster) {
            out.clear();
            for (const std::string& n : names) out += "\\" + n;
            return true;
        }
    }
    return false;
}

}  // namespace

void SetLostPlaceObserver(LostPlaceObserver observer) { Observer() = std::move(observer); }

std::string FolderPath(AppRecord* app, const RelationalTables* tables, const LostPlaces& all, uint32_t folder) {
    std::string suffix;
    for (unsigned depth = 0; depth < kMaxPathDepth; ++depth) {
        if (folder == kRootKey) return suffix;
        if (folder == kNoFolder) return "?" + suffix;
        const LostPlace* lost = nullptr;
        for (const LostPlace& p : all.places)
            if (p.kind == LostKind::Folder && p.chain.first == folder) lost = &p;
        if (!lost) {
            std::string path;
            if (TreeFolderPath(app, tables, folder, all.fat32, path)) return path + suffix;
            return "?" + suffix;
        }
        char text[kEntryNameBufferSize];
        uint8_t entry[kDirEntrySize] = {};
        std::memcpy(entry, lost->name.data(), lost->name.size());
        if (!lost->named && lost->deletedEntries == 0) entry[0] = '?';
        FormatEntryName(entry, text);
        suffix = "\\" + std::string(text) + suffix;
        folder = lost->parent;
    }
    return "?" + suffix;
}

std::string LostPlacePath(AppRecord* app, const RelationalTables* tables, const LostPlaces& all,
                          const LostPlace& place) {
    if (place.kind == LostKind::FolderPart) {
        if (place.parent == kNoFolder) return "?";
        const std::string path = FolderPath(app, tables, all, place.parent);
        return path.empty() ? "\\" : path;
    }
    if (place.kind == LostKind::Folder) return FolderPath(app, tables, all, place.chain.first);
    char text[kEntryNameBufferSize];
    uint8_t entry[kDirEntrySize] = {};
    std::memcpy(entry, place.name.data(), place.name.size());
    FormatEntryName(entry, text);
    return FolderPath(app, tables, all, place.parent) + "\\" + text;
}

template <class W>
uint32_t PlaceLostChains(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables, ListNode* overlay,
                         LostPlaces* out) {
    if (!app || !drive || !tables || drive->FatImageHandle == 0) return 0;
    LostPlaces local;
    LostPlaces& places = out ? *out : local;
    places = LostPlaces{};
    places.fat32 = !W::kFixedRoot;
    std::vector<LostChain> chains;
    const uint32_t lost = FindLostChains<W>(app, drive, tables, &chains, kMaxPlacedChains);
    drive->LostFolders = drive->LostFolderParts = drive->DeletedInUse = drive->LostChainsNotPlaced = 0;
    drive->FirstLostPath[0] = 0;
    if (lost == 0) return 0;
    places.notExamined = drive->LostChains > chains.size() ? drive->LostChains - uint32_t(chains.size()) : 0;
    LostPlacer<W> placer(app, drive, tables, overlay, places);
    placer.Run(chains);
    drive->LostFolders = places.folders;
    drive->LostFolderParts = places.parts;
    drive->DeletedInUse = places.deleted;
    drive->LostChainsNotPlaced = places.notExamined;
    uint32_t findings = lost;
    for (const LostPlace& p : places.places) {
        const bool finding = !p.inside && (p.kind != LostKind::Data || p.named);
        if (!finding) continue;
        findings |= p.kind == LostKind::Data ? FatDeletedInUse : FatLostFolders;
        if (drive->FirstLostPath[0] == 0) {
            // A long path keeps its end, where the lost name is.
            std::string path = LostPlacePath(app, tables, places, p);
            const size_t room = sizeof drive->FirstLostPath - 1;
            if (path.size() > room) path = "..." + path.substr(path.size() - (room - 3));
            std::snprintf(drive->FirstLostPath, sizeof drive->FirstLostPath, "%s", path.c_str());
        }
        if (Observer()) Observer()(app, drive, tables, places, p);
    }
    return findings;
}

template uint32_t PlaceLostChains<Fat16Width>(AppRecord*, LogicalDrive*, const RelationalTables*, ListNode*,
                                              LostPlaces*);
template uint32_t PlaceLostChains<Fat32Width>(AppRecord*, LogicalDrive*, const RelationalTables*, ListNode*,
                                              LostPlaces*);
