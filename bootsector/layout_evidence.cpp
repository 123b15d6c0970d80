// Finding a volume's real layout on its disk. Two stages, each scoring the
// candidates it is given and keeping the best (the first of equal scores, so
// the sector as found wins over the backup, the backup over the rules):
//   1. the FAT area (reserved sectors, sectors per FAT, number of FATs): the
//      first FAT must start with the media byte and entry 1's end mark, the
//      second copy must do the same where the candidate puts it and agree
//      with the first over its first sectors, and on FAT16 the root must
//      follow as directory entries; a lone FAT and a pair are always both
//      weighed, and of equal scores that place the data area apart the one
//      that writes no copy over what may be the root wins (see KeepOnTie);
//   2. the clusters (sectors per cluster, and the FAT16 root entries or the
//      FAT32 root cluster): a FAT found on the disk must hold the clusters
//      without being much larger, root files' chains must be as long as their sizes need, root
//      subdirectories must start with "." and ".." where the candidate puts
//      their clusters, and the root must read as directory entries; on
//      FAT16 root files' first sectors must hold data where it puts them,
//      and a root size the disk does not settle, while files or
//      subdirectories lie in the root, is marked in doubt (see
//      ChooseClusters16), so that no rebuild moves their data.
// When no candidate of the first stage shows a FAT copy, the first FAT and
// the distance to its copy, or to the directory entries behind a lone FAT,
// are searched for on the disk. A stage without any evidence keeps the
// rules' values.
#include "bootsector/layout_evidence.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bootsector/boot_validate.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"

namespace {

constexpr uint32_t kSector = kBsSectorBytes;
constexpr uint32_t kEntriesPerDirSector = kSector / kDirEntrySize;
constexpr uint32_t kMaxFat16Sectors = 256;     // 65,536 entries of 2 bytes
constexpr uint32_t kMaxFat32ScanSectors = 1u << 21;
constexpr uint32_t kCompareSectors = 8;        // FAT sectors compared between the copies
constexpr uint32_t kMaxClusterSectors = 128;
constexpr uint32_t kMaxRootEntries = 0xFFF0;
constexpr uint32_t kRootSampleSectors = 4;     // root sectors whose entries give evidence
constexpr uint32_t kFirstRootEntries = 512;    // the smallest root size weighed beside the sources'
constexpr uint32_t kMaxChainLinks = 1u << 17;
constexpr uint64_t kMaxSubdirectorySearch = 16384;  // sectors searched for a subdirectory
constexpr unsigned kMaxFiles = 16;
constexpr unsigned kMaxSubdirs = 8;
constexpr unsigned kMaxCandidates = 24;
constexpr uint8_t kMediaLowest = 0xF8;         // 0xF0 and 0xF8 to 0xFF are media bytes
constexpr uint8_t kMediaFloppy = 0xF0;
// The media byte of 5.25-inch single-track floppies, never a hard disk's: a
// FAT sector that opens with it and an end mark is a run of one-cluster
// files' end marks, not a FAT's first sector.
constexpr uint8_t kMediaEndMarkByte = 0xFF;
constexpr uint16_t kFat16EndMin = 0xFFF8;
constexpr uint32_t kFat32EndMin = 0x0FFFFFF8u;
constexpr uint32_t kFat16LinkLimit = 0xFFF0;   // values from here on are marks, not links
constexpr uint32_t kFat32LinkLimit = 0x0FFFFFF0u;
constexpr uint32_t kFat32Bits = 0x0FFFFFFFu;
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";

// Distinct non-zero candidate values in the order they were offered.
struct Candidates {
    std::array<uint32_t, kMaxCandidates> v{};
    unsigned n = 0;
    void Add(uint32_t x) {
        if (x == 0 || n == kMaxCandidates) return;
        for (unsigned i = 0; i < n; ++i)
            if (v[i] == x) return;
        v[n++] = x;
    }
};

// A root entry that can give evidence: a file with its size, or a subdirectory.
struct RootItem {
    uint32_t cluster;
    uint32_t size;
    uint32_t chain;  // links of the file's chain in the first FAT, 0 when unknown
};

struct RootSample {
    std::array<RootItem, kMaxFiles> files{};
    std::array<uint32_t, kMaxSubdirs> subdirs{};
    unsigned fileCount = 0;
    unsigned subdirCount = 0;
};

// The disk reads of one choice and their scratch sectors.
struct Probe {
    LogicalDrive* drive;
    bool fat32;
    uint8_t* a;
    uint8_t* b;
    uint8_t* fat;        // one cached sector of the first FAT
    uint32_t fatLba;
    bool fatValid;

    bool Read(uint64_t lba, uint8_t* buffer) {
        return lba <= 0xFFFFFFFFu && ReadSectors(drive, uint32_t(lba), 1, buffer) == 0;
    }
    // Entry `cluster` of the first FAT at `fatStart`; 0 (free) when unreadable.
    uint32_t Entry(uint32_t fatStart, uint32_t cluster) {
        const uint32_t width = fat32 ? 4 : 2;
        const uint64_t byte = uint64_t(cluster) * width;
        const uint64_t lba = fatStart + byte / kSector;
        if (!fatValid || fatLba != lba) {
            fatValid = Read(lba, fat);
            fatLba = uint32_t(lba);
            if (!fatValid) return 0;
        }
        const unsigned at = unsigned(byte % kSector);
        return fat32 ? Get32(fat, at) & kFat32Bits : Get16(fat, at);
    }
};

uint32_t CeilDiv(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }
bool IsPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }
uint32_t EntriesPerFatSector(bool fat32) { return fat32 ? kSector / 4 : kSector / 2; }

bool IsEnd(bool fat32, uint32_t value) { return fat32 ? value >= kFat32EndMin : value >= kFat16EndMin; }

uint32_t FirstCluster(const uint8_t* entry, bool fat32) {
    const uint32_t low = Get16(entry, kDeStart);
    return fat32 ? (uint32_t(Get16(entry, kDeStartHi)) << 16) | low : low;
}

bool IsNameByte(uint8_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    return std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

// Whether a sector starts with the "." and ".." entries of the directory
// whose first cluster is `cluster`.
bool StartsSubdirectory(const uint8_t* s, uint32_t cluster, bool fat32) {
    return std::memcmp(s + kDeName, kDotName, kDeNameSize + kDeExtSize) == 0 &&
           (s[kDeAttr] & kAttrDirectory) != 0 && FirstCluster(s, fat32) == cluster &&
           std::memcmp(s + kDirEntrySize + kDeName, kDotDotName, kDeNameSize + kDeExtSize) == 0 &&
           (s[kDirEntrySize + kDeAttr] & kAttrDirectory) != 0;
}

// Files and subdirectories of one root sector, added to the sample.
void SampleEntries(const uint8_t* s, bool fat32, RootSample& sample) {
    for (uint32_t i = 0; i < kEntriesPerDirSector; ++i) {
        const uint8_t* e = s + i * kDirEntrySize;
        if (e[kDeName] == kDeEndOfDirectory) return;
        const uint8_t attr = e[kDeAttr];
        if (e[kDeName] == kDeDeleted || e[kDeName] == kDeDot || attr == kAttrLongName || (attr & kAttrVolume))
            continue;
        const uint32_t cluster = FirstCluster(e, fat32);
        if (cluster < 2) continue;
        if (attr & kAttrDirectory) {
            if (sample.subdirCount < kMaxSubdirs) sample.subdirs[sample.subdirCount++] = cluster;
        } else if (Get32(e, kDeSize) > 0 && sample.fileCount < kMaxFiles) {
            sample.files[sample.fileCount++] = {cluster, Get32(e, kDeSize), 0};
        }
    }
}

// Links of the chain from `cluster` in the first FAT at `fatStart`, ending
// in an end mark; 0 when it leaves the FAT's `capacity`, loops past its
// bound or meets a free or unreadable entry.
uint32_t ChainLength(Probe& p, uint32_t fatStart, uint32_t cluster, uint32_t capacity, uint32_t bound) {
    uint32_t n = 0;
    for (uint32_t c = cluster; n < bound;) {
        ++n;
        const uint32_t next = p.Entry(fatStart, c);
        if (IsEnd(p.fat32, next)) return n;
        if (next < 2 || next >= capacity) return 0;
        c = next;
    }
    return 0;
}

void MeasureChains(Probe& p, uint32_t fatStart, uint32_t fatSectors, RootSample& sample) {
    const uint32_t capacity = fatSectors * EntriesPerFatSector(p.fat32);
    for (unsigned i = 0; i < sample.fileCount; ++i) {
        RootItem& f = sample.files[i];
        const uint32_t bound = std::min(CeilDiv(f.size, kSector) + 1, kMaxChainLinks);
        f.chain = f.cluster < capacity ? ChainLength(p, fatStart, f.cluster, capacity, bound) : 0;
    }
}

// ---- stage 1: the FAT area -------------------------------------------------

struct FatArea {
    uint32_t reserved, fatSectors, fatCount;
    int score;
};

// Where the sources put the FAT32 root: their cluster sizes and root clusters.
struct RootPlaces {
    std::array<uint32_t, 3> clusterSectors{};
    std::array<uint32_t, 3> rootCluster{};
    unsigned n = 0;
};

// What the sector at `lba` says of a root placed there: 1 entries, 0 empty,
// -1 not a directory or not readable.
int RootKindAt(Probe& p, uint64_t lba, uint32_t total) {
    if (lba >= total || !p.Read(lba, p.a)) return -1;
    return DirectorySectorKind(p.a);
}

bool FatFitsClusters(uint32_t fatSectors, uint64_t clusters, bool fat32, bool* tight);

// What the disk showed of one FAT area besides its score.
struct AreaSigns {
    bool firstHead = false;   // the first FAT starts like one
    bool copyPlaced = false;  // the second copy starts like a FAT where the area puts it, and the root follows
};

// A damaged or zeroed first FAT leaves the second copy and the root as the
// evidence, so each is scored on its own.
int ScoreFatArea(Probe& p, uint32_t r, uint32_t s, uint32_t n, uint32_t total, AreaSigns* signs = nullptr,
                 const RootPlaces* roots = nullptr) {
    if (signs) *signs = {};
    if (r == 0 || s == 0 || n == 0 || n > 2) return -1;
    if (!p.fat32 && s > kMaxFat16Sectors) return -1;
    if (uint64_t(r) + uint64_t(n) * s >= total) return -1;
    // A FAT too small for the clusters of the largest size is none of this
    // volume's, whatever its place shows.
    bool tight = false;
    if (!FatFitsClusters(s, (total - r - uint64_t(n) * s) / kMaxClusterSectors, p.fat32, &tight)) return -1;
    int score = 0;
    const bool first = p.Read(r, p.a) && IsFatHeadSector(p.a, p.fat32);
    if (signs) signs->firstHead = first;
    if (first) score += kPointFatHead;
    bool second = false;
    if (n == 2 && p.Read(uint64_t(r) + s, p.b)) {
        second = IsFatHeadSector(p.b, p.fat32);
        // Directory entries where the copy would begin: the data area starts
        // there, and a copy written over it would destroy it.
        if (!second && DirectorySectorKind(p.b) > 0) score -= kPointSecondHead;
    }
    if (second) {
        score += kPointSecondHead;
        uint32_t same = first && std::memcmp(p.a, p.b, kSector) == 0 ? 1 : 0;
        const uint32_t compared = std::min(s, kCompareSectors);
        for (uint32_t i = 1; first && i < compared; ++i)
            if (p.Read(uint64_t(r) + i, p.a) && p.Read(uint64_t(r) + s + i, p.b) &&
                std::memcmp(p.a, p.b, kSector) == 0)
                ++same;
        if (first && 2 * same > compared) score += kPointCopiesAgree;
    }
    // The root follows the copies (FAT32: at its cluster, for a cluster size
    // a source gives). With no FAT head left, only a root holding entries
    // counts, not an empty sector, which any place can show.
    const uint64_t dataStart = uint64_t(r) + uint64_t(n) * s;
    int kind = -1;
    if (!p.fat32) {
        kind = RootKindAt(p, dataStart, total);
    } else if (roots) {
        for (unsigned i = 0; i < roots->n && kind <= 0; ++i) {
            const uint32_t c = roots->clusterSectors[i], rc = roots->rootCluster[i];
            if (!IsPowerOfTwo(c) || c > kMaxClusterSectors || rc < 2) continue;
            kind = std::max(kind, RootKindAt(p, dataStart + uint64_t(rc - 2) * c, total));
        }
    }
    // An empty root counts only behind a copy that is there: a zeroed copy
    // and an empty root read alike, so after a lone FAT, or where the copy
    // is missing, only a root holding entries says where the data begins.
    const bool rootPlaced = kind > 0 || (kind == 0 && second);
    if (rootPlaced) score += kPointRootPlaced;
    if (signs) signs->copyPlaced = second && rootPlaced;
    return score;
}

// The first sector from 1 on that starts like a FAT; 0 when none does.
uint32_t SearchFirstFat(Probe& p, uint32_t total) {
    for (uint32_t r = 1; r <= kFatHeadSearchSectors && r < total; ++r)
        if (p.Read(r, p.a) && IsFatHeadSector(p.a, p.fat32)) return r;
    return 0;
}

// The distance from the first FAT at `r` to a sector that starts like it and
// agrees with it in most bytes: the size of one FAT. 0 when none is found.
uint32_t SearchFatSize(Probe& p, uint32_t r, uint32_t total) {
    if (!p.Read(r, p.a) || !IsFatHeadSector(p.a, p.fat32)) return 0;
    const uint32_t room = (total - r) / 2;
    const uint32_t limit = std::min(room, p.fat32 ? kMaxFat32ScanSectors : kMaxFat16Sectors);
    for (uint32_t s = 1; s <= limit; ++s) {
        if (!p.Read(uint64_t(r) + s, p.b) || !IsFatHeadSector(p.b, p.fat32)) continue;
        uint32_t same = 0;
        for (uint32_t i = 0; i < kSector; ++i) same += p.a[i] == p.b[i] ? 1 : 0;
        if (8 * same >= 7 * kSector) return s;
    }
    return 0;
}

// Whether a FAT of `fatSectors` fits the clusters of `dataSectors` tightly
// for some cluster size.
bool FitsSomeClusterSize(uint32_t fatSectors, uint64_t dataSectors, bool fat32) {
    for (uint32_t c = 1; c <= kMaxClusterSectors; c *= 2) {
        bool tight = false;
        if (FatFitsClusters(fatSectors, dataSectors / c, fat32, &tight) && tight) return true;
    }
    return false;
}

// The first sector after a lone FAT at `r` that reads as directory entries:
// where its root (FAT16) or its data area with the root cluster first
// (FAT32) begins, so the size of that FAT. A sector of chains can read like
// entries too, so one counts only when no link in the sectors before it
// leaves a FAT of that size, and that size fits the volume's clusters.
// 0 when none is found.
uint32_t SearchLoneFatSize(Probe& p, uint32_t r, uint32_t total) {
    const uint32_t width = p.fat32 ? 4 : 2;
    // No FAT needs more than an entry for each sector behind it.
    const uint64_t most = (uint64_t(total - r) + 2) * width / kSector + 1;
    const uint32_t limit = uint32_t(std::min<uint64_t>(
        {most, uint64_t(total - r - 1), p.fat32 ? kMaxFat32ScanSectors : kMaxFat16Sectors}));
    uint64_t highestLink = 0;
    for (uint32_t s = 0; s <= limit; ++s) {
        if (!p.Read(uint64_t(r) + s, p.b)) continue;
        if (s > 0 && DirectorySectorKind(p.b) > 0 && highestLink < uint64_t(s) * EntriesPerFatSector(p.fat32) &&
            FitsSomeClusterSize(s, total - r - s, p.fat32))
            return s;
        for (uint32_t at = s == 0 ? 2 * width : 0; at < kSector; at += width) {
            const uint32_t v = p.fat32 ? Get32(p.b, at) & kFat32Bits : Get16(p.b, at);
            if (v >= 2 && v < (p.fat32 ? kFat32LinkLimit : kFat16LinkLimit)) highestLink = std::max<uint64_t>(highestLink, v);
        }
    }
    return 0;
}

bool SameArea(const FatArea& a, const VolumeShape& v) {
    return a.reserved == v.reserved && a.fatSectors == v.fatSectors && a.fatCount == v.fatCount;
}
bool UsableArea(const VolumeShape& v) { return v.reserved != 0 && v.fatSectors != 0 && (v.fatCount == 1 || v.fatCount == 2); }

// How many of the area's three fields the volume's own sectors name.
int OwnFields(const FatArea& a, const VolumeShape* own, const VolumeShape* backup) {
    auto named = [&](auto field) {
        return field(*own) || (backup && field(*backup));
    };
    return int(named([&](const VolumeShape& v) { return v.reserved == a.reserved; })) +
           int(named([&](const VolumeShape& v) { return v.fatSectors == a.fatSectors; })) +
           int(named([&](const VolumeShape& v) { return v.fatCount == a.fatCount; }));
}

// Of two FAT areas with equal evidence that place the data area apart,
// whether `a` is the one to keep over `b`: a lone FAT over a pair whose
// copy would begin on a sector that holds something other than a FAT head
// (the lone FAT's root or first cluster: a copy would overwrite it); then
// the one whose fields the volume's own sectors name more of, then the one
// they give whole (the sector as found where the backup agrees or is
// missing, else the backup where the sector names no usable area), else the
// one that gives fewer sectors to the FATs, so that no FAT copy is written
// over what may be the root and the first clusters.
bool KeepOnTie(Probe& p, const FatArea& a, const FatArea& b, const VolumeShape* own, const VolumeShape* backup) {
    if (uint64_t(a.reserved) + uint64_t(a.fatCount) * a.fatSectors ==
        uint64_t(b.reserved) + uint64_t(b.fatCount) * b.fatSectors)
        return false;
    if (a.reserved == b.reserved && a.fatSectors == b.fatSectors) {
        const bool copyHoldsData = p.Read(uint64_t(a.reserved) + a.fatSectors, p.b) &&
                                   !IsFatHeadSector(p.b, p.fat32) && DirectorySectorKind(p.b) != 0;
        if (copyHoldsData) return a.fatCount == 1;
    }
    const int fieldsA = OwnFields(a, own, backup), fieldsB = OwnFields(b, own, backup);
    if (fieldsA != fieldsB) return fieldsA > fieldsB;
    const VolumeShape* trusted = nullptr;
    if (UsableArea(*own) && (!backup || !UsableArea(*backup) ||
                             (backup->reserved == own->reserved && backup->fatSectors == own->fatSectors &&
                              backup->fatCount == own->fatCount)))
        trusted = own;
    else if (!UsableArea(*own) && backup && UsableArea(*backup))
        trusted = backup;
    if (trusted && SameArea(a, *trusted) != SameArea(b, *trusted)) return SameArea(a, *trusted);
    return uint64_t(a.fatCount) * a.fatSectors < uint64_t(b.fatCount) * b.fatSectors;
}

// `sources` holds the sector as found first, then (when `hasBackup`) the
// FAT32 backup, then the rules.
FatArea ChooseFatArea(Probe& p, const VolumeShape* sources, unsigned sourceCount, bool hasBackup,
                      const VolumeShape& rules, uint32_t total) {
    Candidates rs, ss, ns;
    RootPlaces roots;
    for (unsigned i = 0; i < sourceCount; ++i) {
        rs.Add(sources[i].reserved);
        ss.Add(sources[i].fatSectors);
        if (roots.n < roots.rootCluster.size()) {
            roots.clusterSectors[roots.n] = sources[i].clusterSectors;
            roots.rootCluster[roots.n++] = sources[i].rootCluster;
        }
    }
    // The counts the sources name, in their order, then both: a lone FAT and
    // a pair are always weighed against each other.
    for (unsigned i = 0; i < sourceCount; ++i)
        if (sources[i].fatCount == 1 || sources[i].fatCount == 2) ns.Add(sources[i].fatCount);
    ns.Add(2);
    ns.Add(1);
    const VolumeShape* backup = hasBackup && sourceCount > 2 ? &sources[1] : nullptr;
    auto better = [&](const FatArea& c, const FatArea& b) {
        return c.score > b.score || (c.score == b.score && c.score > 0 && KeepOnTie(p, c, b, &sources[0], backup));
    };

    FatArea best{rules.reserved, rules.fatSectors, rules.fatCount, 0};
    uint32_t headAt = 0;  // a reserved count whose sector starts like a FAT
    bool copyPlaced = false;
    for (unsigned i = 0; i < rs.n; ++i)
        for (unsigned j = 0; j < ss.n; ++j)
            for (unsigned k = 0; k < ns.n; ++k) {
                AreaSigns signs;
                const FatArea c{rs.v[i], ss.v[j], ns.v[k],
                                ScoreFatArea(p, rs.v[i], ss.v[j], ns.v[k], total, &signs, &roots)};
                if (signs.firstHead && headAt == 0) headAt = rs.v[i];
                if (better(c, best)) {
                    best = c;
                    copyPlaced = signs.copyPlaced;
                }
            }
    // No candidate places the second copy: search the disk for the first FAT
    // and for the distance to its copy, or to the directory entries behind it.
    // A copy and a root just where a candidate puts them are not searched
    // past: a first FAT whose head is lost is FAT damage, and the first
    // sector inside it that looks like a head (a run of one-cluster files'
    // end marks) is no FAT's start.
    if (best.score < kPointFatHead + kPointSecondHead && !copyPlaced) {
        if (headAt == 0) headAt = SearchFirstFat(p, total);
        const uint32_t size = headAt != 0 ? SearchFatSize(p, headAt, total) : 0;
        if (size != 0) {
            const FatArea c{headAt, size, 2, ScoreFatArea(p, headAt, size, 2, total, nullptr, &roots)};
            if (better(c, best)) best = c;
        }
        const uint32_t lone = headAt != 0 && best.score < kPointFatHead + kPointRootPlaced
                                  ? SearchLoneFatSize(p, headAt, total)
                                  : 0;
        if (lone != 0) {
            const FatArea c{headAt, lone, 1, ScoreFatArea(p, headAt, lone, 1, total, nullptr, &roots)};
            if (better(c, best)) best = c;
        }
    }
    if (best.score <= 0) best = {rules.reserved, rules.fatSectors, rules.fatCount, 0};
    return best;
}

// ---- stage 2: the clusters and the root ------------------------------------

bool FatFitsClusters(uint32_t fatSectors, uint64_t clusters, bool fat32, bool* tight) {
    const uint64_t entries = clusters + 2;
    const uint32_t perSector = EntriesPerFatSector(fat32);
    if (entries > uint64_t(fatSectors + 1) * perSector) return false;
    const uint64_t needed = (entries + perSector - 1) / perSector;
    *tight = fatSectors <= needed + needed / 16 + 4;
    return true;
}

int ScoreFiles(const RootSample& sample, uint32_t clusterSectors, uint64_t clusters) {
    int score = 0;
    for (unsigned i = 0; i < sample.fileCount; ++i) {
        const RootItem& f = sample.files[i];
        if (f.chain == 0 || f.cluster > clusters + 1) continue;
        if (f.chain == CeilDiv(f.size, uint64_t(clusterSectors) * kSector)) score += kPointChainLength;
    }
    return score;
}

int ScoreSubdirs(Probe& p, const RootSample& sample, uint64_t dataStart, uint32_t clusterSectors,
                 uint64_t clusters) {
    int score = 0;
    for (unsigned i = 0; i < sample.subdirCount; ++i) {
        const uint32_t c = sample.subdirs[i];
        if (c > clusters + 1) continue;
        if (p.Read(dataStart + uint64_t(c - 2) * clusterSectors, p.b) && StartsSubdirectory(p.b, c, p.fat32))
            score += kPointSubdirectory;
    }
    return score;
}

struct Clusters {
    uint32_t clusterSectors, rootEntries, rootCluster;
    int score;
    bool rootInDoubt = false;  // FAT16: the disk does not settle the root size
};

void AddClusterSizes(Candidates& cs, const VolumeShape* sources, unsigned sourceCount) {
    for (unsigned i = 0; i < sourceCount; ++i)
        if (IsPowerOfTwo(sources[i].clusterSectors) && sources[i].clusterSectors <= kMaxClusterSectors)
            cs.Add(sources[i].clusterSectors);
    for (uint32_t c = 1; c <= kMaxClusterSectors; c *= 2) cs.Add(c);
}

// Root sizes that put a root subdirectory's cluster where a sector starting
// with its "." and ".." entries lies: the first such sector after the root's
// start gives, for each cluster size, the root size that places it there.
void AddRootSizesFromSubdirectory(Probe& p, uint64_t rootStart, const RootSample& sample,
                                  const Candidates& clusterSizes, uint32_t total, Candidates& es) {
    if (sample.subdirCount == 0) return;
    uint32_t lowest = sample.subdirs[0];
    for (unsigned i = 1; i < sample.subdirCount; ++i) lowest = std::min(lowest, sample.subdirs[i]);
    const uint64_t reach = std::min<uint64_t>(uint64_t(kMaxRootEntries / kEntriesPerDirSector) +
                                                  uint64_t(lowest - 2) * kMaxClusterSectors,
                                              kMaxSubdirectorySearch);
    for (uint64_t at = rootStart + 1; at < total && at <= rootStart + reach; ++at) {
        if (!p.Read(at, p.b) || p.b[kDeName] != kDeDot) continue;
        const uint32_t c = FirstCluster(p.b, false);
        bool named = false;
        for (unsigned i = 0; i < sample.subdirCount; ++i) named = named || sample.subdirs[i] == c;
        if (!named || !StartsSubdirectory(p.b, c, false)) continue;
        for (unsigned i = 0; i < clusterSizes.n; ++i) {
            const uint64_t before = uint64_t(c - 2) * clusterSizes.v[i];
            if (at < rootStart + before + 1) continue;
            const uint64_t rootSectors = at - before - rootStart;
            if (rootSectors * kEntriesPerDirSector <= kMaxRootEntries)
                es.Add(uint32_t(rootSectors * kEntriesPerDirSector));
        }
        return;
    }
}

// What the sampled root files and subdirectories show at the places one
// data start and cluster size give them: a file's first sector holding data
// (neither zeros nor directory entries), a subdirectory's cluster starting
// with its "." and "..". `missed` counts those whose place shows otherwise.
struct ItemsPlaced {
    unsigned filesWithData = 0;
    int subdirPoints = 0;
    unsigned missed = 0;
};

ItemsPlaced PlaceItems(Probe& p, const RootSample& sample, uint64_t dataStart, uint32_t clusterSectors,
                       uint64_t clusters) {
    ItemsPlaced placed;
    for (unsigned i = 0; i < sample.fileCount; ++i) {
        const uint32_t c = sample.files[i].cluster;
        if (c <= clusters + 1 && p.Read(dataStart + uint64_t(c - 2) * clusterSectors, p.b) &&
            DirectorySectorKind(p.b) < 0)
            ++placed.filesWithData;
        else
            ++placed.missed;
    }
    placed.subdirPoints = ScoreSubdirs(p, sample, dataStart, clusterSectors, clusters);
    placed.missed += sample.subdirCount - unsigned(placed.subdirPoints / kPointSubdirectory);
    return placed;
}

// Sectors from the root's start, up to the largest root, that read as
// directory entries or zeros: a root no longer than this run is possible.
uint32_t RootRun(Probe& p, uint64_t rootStart, uint32_t total) {
    uint32_t run = 0;
    while (run < kMaxRootEntries / kEntriesPerDirSector && rootStart + run < total &&
           p.Read(rootStart + run, p.a) && DirectorySectorKind(p.a) >= 0)
        ++run;
    return run;
}

// The root size (so the data start) and cluster size the disk bears out.
// Beside the sources' root sizes, the length of the run of directory sectors
// from the root's start, 512 entries and its doublings are weighed
// (formatters round a root up to whole clusters), and a candidate scores for
// each root file whose data lie where it puts them. When the sample holds
// files or subdirectories, a choice the disk does not settle is in doubt:
// one whose root does not read as entries or that misses an item's place,
// or one tied with another data start; only the sector as found's own root
// size is kept from its tie.
Clusters ChooseClusters16(Probe& p, const FatArea& area, const VolumeShape* sources, unsigned sourceCount,
                          const VolumeShape& rules, uint32_t total) {
    const uint64_t rootStart = uint64_t(area.reserved) + uint64_t(area.fatCount) * area.fatSectors;
    RootSample sample;
    for (uint32_t i = 0; i < kRootSampleSectors; ++i)
        if (p.Read(rootStart + i, p.a)) SampleEntries(p.a, false, sample);
    MeasureChains(p, area.reserved, area.fatSectors, sample);

    Candidates cs, es;
    AddClusterSizes(cs, sources, sourceCount);
    for (unsigned i = 0; i < sourceCount; ++i)
        if (sources[i].rootEntries <= kMaxRootEntries) es.Add(sources[i].rootEntries);
    const uint32_t run = rootStart < total ? RootRun(p, rootStart, total) : 0;
    // A root that ends where the first sector of data follows its entries.
    if (run < kMaxRootEntries / kEntriesPerDirSector) es.Add(run * kEntriesPerDirSector);
    for (uint32_t e = kFirstRootEntries; e <= kMaxRootEntries; e *= 2) es.Add(e);

    Clusters best{rules.clusterSectors, rules.rootEntries, 0, 0};
    uint32_t bestRootSectors = 0;
    bool bestBorneOut = false, tied = false;
    bool searched = false;
    int subdirPoints = 0;
    for (unsigned j = 0; j < es.n; ++j) {
        const uint32_t rootSectors = CeilDiv(es.v[j], kEntriesPerDirSector);
        const uint64_t dataStart = rootStart + rootSectors;
        if (dataStart >= total) continue;
        // The whole root reads as entries or is empty.
        const bool rootReads = rootSectors <= run;
        for (unsigned i = 0; i < cs.n; ++i) {
            const uint32_t c = cs.v[i];
            const uint64_t clusters = (total - dataStart) / c;
            bool tight = false;
            if (clusters == 0 || !FatFitsClusters(area.fatSectors, clusters, false, &tight)) continue;
            // Fitting the FAT and an empty root say something only of a FAT found on the disk.
            const bool found = area.score > 0;
            int score = (tight && found ? kPointFatFits : 0) + (rootReads && found ? kPointRootPlaced : 0);
            const ItemsPlaced placed = PlaceItems(p, sample, dataStart, c, clusters);
            subdirPoints = std::max(subdirPoints, placed.subdirPoints);
            score += ScoreFiles(sample, c, clusters) + placed.subdirPoints +
                     int(placed.filesWithData) * kPointFileData;
            if (score > best.score) {
                best = {c, es.v[j], 0, score};
                bestRootSectors = rootSectors;
                bestBorneOut = rootReads && placed.missed == 0;
                tied = false;
            } else if (score == best.score && score > 0 && rootSectors != bestRootSectors) {
                tied = true;
            }
        }
        // No root size offered places a subdirectory: look for one on the disk.
        if (j + 1 == es.n && !searched && sample.subdirCount > 0 && subdirPoints == 0) {
            searched = true;
            AddRootSizesFromSubdirectory(p, rootStart, sample, cs, total, es);
        }
    }
    const bool items = sample.fileCount + sample.subdirCount > 0;
    const bool ownRoot = best.score > 0 && bestRootSectors == CeilDiv(sources[0].rootEntries, kEntriesPerDirSector);
    best.rootInDoubt = area.score > 0 && items && !ownRoot && (!bestBorneOut || tied);
    if (best.score <= 0) best = {rules.clusterSectors, rules.rootEntries, 0, 0, best.rootInDoubt};
    return best;
}

Clusters ChooseClusters32(Probe& p, const FatArea& area, const VolumeShape* sources, unsigned sourceCount,
                          const VolumeShape& rules, uint32_t total) {
    const uint64_t dataStart = uint64_t(area.reserved) + uint64_t(area.fatCount) * area.fatSectors;
    Candidates cs, rcs;
    AddClusterSizes(cs, sources, sourceCount);
    for (unsigned i = 0; i < sourceCount; ++i) rcs.Add(sources[i].rootCluster);

    Clusters best{rules.clusterSectors, 0, rules.rootCluster, 0};
    if (dataStart >= total) return best;
    for (unsigned i = 0; i < cs.n; ++i) {
        const uint32_t c = cs.v[i];
        const uint64_t clusters = (total - dataStart) / c;
        bool tight = false;
        if (clusters == 0 || !FatFitsClusters(area.fatSectors, clusters, true, &tight)) continue;
        for (unsigned j = 0; j < rcs.n; ++j) {
            const uint32_t rc = rcs.v[j];
            if (rc < 2 || rc > clusters + 1) continue;
            int score = tight && area.score > 0 ? kPointFatFits : 0;
            const uint64_t rootSector = dataStart + uint64_t(rc - 2) * c;
            RootSample sample;
            if (p.Read(rootSector, p.a) && DirectorySectorKind(p.a) > 0) {
                score += kPointRootCluster;
                SampleEntries(p.a, true, sample);
            }
            if (p.Entry(area.reserved, rc) != 0) score += kPointRootAllocated;
            MeasureChains(p, area.reserved, area.fatSectors, sample);
            score += ScoreFiles(sample, c, clusters) + ScoreSubdirs(p, sample, dataStart, c, clusters);
            if (score > best.score) best = {c, 0, rc, score};
        }
    }
    if (best.score <= 0) best = {rules.clusterSectors, 0, rules.rootCluster, 0};
    return best;
}

// The total of the first source that fits the partition, else the rules'.
uint32_t ChooseTotal(const VolumeShape* sources, unsigned sourceCount, const VolumeShape& rules,
                     uint32_t partitionTotal) {
    for (unsigned i = 0; i < sourceCount; ++i) {
        const uint32_t t = sources[i].totalSectors;
        if (t != 0 && (partitionTotal == 0 || t <= partitionTotal)) return t;
    }
    return rules.totalSectors;
}

// A total from the sector that leaves the FAT found on the disk much larger
// than its clusters need is itself suspect: when the partition's own size is
// the one that FAT was made for, the volume fills the partition. Only ever
// grows the total, so no cluster the sector gave is cut off.
uint32_t ConfirmTotal(uint32_t total, const FatArea& area, const Clusters& clusters, bool fat32,
                      uint32_t partitionTotal) {
    if (area.score <= 0 || clusters.clusterSectors == 0 || partitionTotal <= total) return total;
    const uint64_t rootSectors = fat32 ? 0 : CeilDiv(clusters.rootEntries, kEntriesPerDirSector);
    const uint64_t dataStart = uint64_t(area.reserved) + uint64_t(area.fatCount) * area.fatSectors + rootSectors;
    auto tightFor = [&](uint32_t t) {
        if (t <= dataStart) return false;
        bool tight = false;
        return FatFitsClusters(area.fatSectors, (t - dataStart) / clusters.clusterSectors, fat32, &tight) && tight;
    };
    if (tightFor(total) || !tightFor(partitionTotal)) return total;
    return partitionTotal;
}

}  // namespace

VolumeShape ShapeOfBootSector(const uint8_t* bs, bool fat32) {
    VolumeShape s{};
    s.reserved = Get16(bs, kBsReservedSectors);
    s.fatCount = Get8(bs, kBsFatCount);
    s.clusterSectors = Get8(bs, kBsSectorsPerCluster);
    if (fat32) {
        s.fatSectors = Get32(bs, kBs32FatLength);
        s.rootCluster = Get32(bs, kBs32RootCluster);
    } else {
        s.fatSectors = Get16(bs, kBsFatLength16);
        s.rootEntries = Get16(bs, kBsRootEntries);
    }
    s.totalSectors = BpbTotalSectorsOf(bs, fat32);
    return s;
}

bool IsFatHeadSector(const uint8_t* s, bool fat32) {
    if (s[0] != kMediaFloppy && (s[0] < kMediaLowest || s[0] == kMediaEndMarkByte)) return false;
    if (s[1] != 0xFF || s[2] != 0xFF) return false;
    // FAT16 entry 1: an end mark whose top two bits may be the volume's flags.
    if (!fat32) return (s[3] | 0xC0) == 0xFF;
    // FAT32 entry 0 keeps its top four bits clear; entry 1 is an end mark.
    return s[3] == 0x0F && (Get32(s, 4) | 0xFC000000u) >= 0xFFFFFFF8u;
}

int DirectorySectorKind(const uint8_t* s) {
    bool any = false;
    for (uint32_t i = 0; i < kSector && !any; ++i) any = s[i] != 0;
    if (!any) return 0;
    unsigned valid = 0;
    for (uint32_t i = 0; i < kEntriesPerDirSector; ++i) {
        const uint8_t* e = s + i * kDirEntrySize;
        const uint8_t first = e[kDeName];
        if (first == kDeEndOfDirectory) break;
        const uint8_t attr = e[kDeAttr];
        if (first == kDeDeleted) continue;
        if (attr == kAttrLongName) {
            if (Get16(e, kLfnStart) != 0) return -1;
            ++valid;
            continue;
        }
        if (attr & 0xC0) return -1;
        const bool dot = first == kDeDot;
        for (unsigned k = 0; k < kDeNameSize + kDeExtSize; ++k) {
            const uint8_t c = e[kDeName + k];
            if (dot && c == kDeDot && k < 2) continue;
            if (!(k == 0 && c == kDeStandsForE5) && !IsNameByte(c)) return -1;
        }
        ++valid;
    }
    return valid > 0 ? 1 : -1;
}

LayoutChoice ChooseVolumeLayout(LogicalDrive* drive, bool fat32, const VolumeShape& rules, uint32_t partitionTotal) {
    LayoutChoice choice{rules, kBsMediaFixedDisk, 0, 0, false};
    if (!drive) return choice;

    // The sector as found first, then (FAT32) the backup, then the rules.
    std::array<VolumeShape, 3> sources{};
    unsigned n = 0;
    sources[n++] = ShapeOfBootSector(drive->BootAreaAsFound, fat32);
    uint8_t* backup = nullptr;
    uint8_t *a = nullptr, *b = nullptr, *fat = nullptr;
    if (AllocGroup({Slot(backup, kSector), Slot(a, kSector), Slot(b, kSector), Slot(fat, kSector)}) != 0) {
        FreeGroup({backup, a, b, fat});
        return choice;
    }
    if (fat32 && ReadSectors(drive, kFat32BackupBootNumber, 1, backup) == 0)
        sources[n++] = ShapeOfBootSector(backup, true);
    sources[n++] = rules;

    Probe p{drive, fat32, a, b, fat, 0, false};
    const uint32_t total = ChooseTotal(sources.data(), n - 1, rules, partitionTotal);
    const FatArea area = ChooseFatArea(p, sources.data(), n, n == 3, rules, total);
    const Clusters clusters = fat32 ? ChooseClusters32(p, area, sources.data(), n, rules, total)
                                    : ChooseClusters16(p, area, sources.data(), n, rules, total);

    choice.shape = {area.reserved, area.fatCount, area.fatSectors, clusters.clusterSectors,
                    clusters.rootEntries,  clusters.rootCluster,
                    ConfirmTotal(total, area, clusters, fat32, partitionTotal)};
    choice.fatAreaScore = area.score;
    choice.clusterScore = clusters.score;
    choice.rootInDoubt = clusters.rootInDoubt;
    // The media byte: the first FAT's, else its copy's, else the sector's as found.
    const uint64_t heads[2] = {area.reserved, uint64_t(area.reserved) + area.fatSectors};
    bool mediaFound = false;
    for (unsigned i = 0; i < area.fatCount && i < 2 && area.score > 0 && !mediaFound; ++i)
        if (p.Read(heads[i], p.a) && IsFatHeadSector(p.a, fat32)) {
            choice.media = p.a[0];
            mediaFound = true;
        }
    const uint8_t foundMedia = Get8(drive->BootAreaAsFound, kBsMedia);
    if (!mediaFound && (foundMedia == kMediaFloppy || foundMedia >= kMediaLowest)) choice.media = foundMedia;
    FreeGroup({backup, a, b, fat});
    return choice;
}

bool DiskHoldsOwnLayout(LogicalDrive* drive) {
    if (!drive) return false;
    const bool fat32 = drive->FileSystemType == FsFat32;
    const uint32_t partition = Get32(DriveEntry(drive), kPeTotalSectors);
    // The sector's own layout is the only candidate besides the backup; the
    // evidence must pick it field for field.
    const VolumeShape own = ShapeOfBootSector(drive->BootAreaAsFound, fat32);
    const LayoutChoice choice = ChooseVolumeLayout(drive, fat32, own, partition);
    const VolumeShape& got = choice.shape;
    const bool same = got.reserved == own.reserved && got.fatCount == own.fatCount &&
                      got.fatSectors == own.fatSectors && got.clusterSectors == own.clusterSectors &&
                      got.rootEntries == own.rootEntries && got.rootCluster == own.rootCluster &&
                      got.totalSectors == own.totalSectors;
    // A copy of the FAT where the sector puts it (the other may be damaged:
    // that is the FAT's finding), and clusters placed as it says.
    return same && choice.fatAreaScore >= kPointFatHead && choice.clusterScore > 0;
}

uint32_t LayoutFindingsTheDiskConfirms(LogicalDrive* drive, uint32_t findings) {
    const uint32_t asked = findings & kLayoutRuleFindings;
    if (!drive || asked == 0) return 0;
    return DiskHoldsOwnLayout(drive) ? asked : 0;
}
