// The search for lost logical drives: from where the last reached drive
// ends, the next one is looked for at the places a partitioner puts a
// partition sector (right there, the next track start, cylinder start and
// 1 MB boundary) and its volume behind it (the next sector, one track or
// 2048 sectors on); then from that volume's end again. Only a stretch with
// none of them is scanned further, at cylinder starts and 1 MB boundaries,
// each within a budget.
#include "partition/logical_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "memory/alloc.h"
#include "partition/partition_mend.h"
#include "partition/partition_validate.h"

namespace {

constexpr uint64_t kSectorsPerMb = 2048;
constexpr unsigned kTablePlaces = 4;
// Where a volume lies behind its partition sector: the next sector, one
// track on, 2048 sectors on.
constexpr unsigned kVolumeOffsetCount = 3;
std::array<uint64_t, kVolumeOffsetCount> VolumeOffsets(const PhysicalDrive* p) { return {1, p->SectorsPerTrack, 2048}; }
constexpr unsigned kMostGapPlaces = 128;
constexpr uint64_t kBackupWithin = 64;

uint64_t Up(uint64_t at, uint64_t step) { return step == 0 ? at : (at + step - 1) / step * step; }

struct Volume {
    uint64_t at, table;
    uint32_t sectors;
    bool fat32;
};

class Searcher {
public:
    Searcher(const PhysicalDrive* p, uint64_t to, uint8_t* bs, LogicalSearch* out)
        : p_(p), to_(std::min(to, FoundVolumeReach(p))), bs_(bs), out_(out) {}

    // The next drive from `from` on: at the hop's places, else at the
    // places of the stretch behind them.
    bool Next(uint64_t from, FoundLogical* f) {
        if (Hop(from, f)) return true;
        uint64_t cylinder = Up(from + 1, p_->SectorsPerCylinder), mb = Up(from + 1, kSectorsPerMb);
        while ((cylindersLeft_ > 0 || mbLeft_ > 0) && out_->reads < kMostSearchReads) {
            // Each kind of place has its own budget, so that a stretch of
            // cylinders is not spent on the 1 MB boundaries inside it.
            const uint64_t c = cylindersLeft_ == 0 ? mb : mbLeft_ == 0 ? cylinder : std::min(cylinder, mb);
            if (c >= to_) return false;
            if (c == cylinder) {
                cylinder += p_->SectorsPerCylinder;
                if (cylindersLeft_ > 0) --cylindersLeft_;
            }
            if (c == mb) {
                mb += kSectorsPerMb;
                if (mbLeft_ > 0) --mbLeft_;
            }
            if (TableAt(c, f)) return true;
            for (const uint64_t off : VolumeOffsets(p_)) {
                Volume v{};
                if (VolumeAt(c + off, c, &v)) {
                    *f = Found(v);
                    TableBefore(v.at, from, f);
                    return true;
                }
            }
        }
        return false;
    }

private:
    bool Read(uint64_t at) {
        if (at >= to_ || out_->reads >= kMostSearchReads) return false;
        ++out_->reads;
        return ReadDiskSectors(p_, at, 1, bs_) == 0;
    }

    // A sound extended partition sector at `c`: its first entry a DOS data
    // partition counted from it, lying on the disk, with that volume's boot
    // sector where it starts; its link an extended id or none.
    bool TableAt(uint64_t c, FoundLogical* f) {
        if (!Read(c) || !HoldsExtendedSector(bs_)) return false;
        const uint8_t* e = PartEntry(bs_, 0);
        const uint64_t relative = Get32(e, kPeRelativeSectors), total = Get32(e, kPeTotalSectors);
        if (!IsDosDataId(Get8(e, kPeSystemId)) || relative == 0 || relative > kSectorsPerMb + p_->SectorsPerTrack ||
            total == 0 || c + relative + total > to_)
            return false;
        const uint8_t link = Get8(PartEntry(bs_, 1), kPeSystemId);
        uint32_t volume = 0;
        if (!Read(c + relative) || !HoldsFatVolume(bs_, total, &volume)) return false;
        if (IsExtendedId(link) && out_->linkId == 0) out_->linkId = link;
        *f = {uint32_t(c), uint32_t(c + relative), uint32_t(total), true, Get16(bs_, kBsFatLength16) == 0};
        return true;
    }

    bool VolumeAt(uint64_t at, uint64_t table, Volume* v) {
        uint32_t sectors = 0;
        if (at > UINT32_MAX || !Read(at) || !HoldsFatVolume(bs_, to_ - at, &sectors)) return false;
        *v = {at, table, sectors, Get16(bs_, kBsFatLength16) == 0};
        return true;
    }

    // A volume found without its partition sector: the sound one that
    // describes it right before it (the sector before, one track or 2048
    // sectors before) takes the place of the one assumed.
    void TableBefore(uint64_t at, uint64_t from, FoundLogical* f) {
        for (const uint64_t back : VolumeOffsets(p_)) {
            FoundLogical t{};
            if (at < from + back || at - back == f->table) continue;
            if (TableAt(at - back, &t) && t.first == at) {
                *f = t;
                return;
            }
        }
    }

    static FoundLogical Found(const Volume& v) {
        return {uint32_t(v.table), uint32_t(v.at), v.sectors, false, v.fat32};
    }

    bool Hop(uint64_t from, FoundLogical* f) {
        uint64_t places[kTablePlaces] = {from, Up(from, p_->SectorsPerTrack), Up(from, p_->SectorsPerCylinder),
                                         Up(from, kSectorsPerMb)};
        std::sort(places, places + kTablePlaces);
        const uint64_t* end = std::unique(places, places + kTablePlaces);
        bool found = false;
        for (const uint64_t* c = places; c != end && !found; ++c) found = TableAt(*c, f);
        // Every volume place of the hop is read, so that two volumes that
        // overlap are seen as such.
        Volume volumes[kTablePlaces * kVolumeOffsetCount];
        unsigned n = 0;
        for (const uint64_t* c = places; c != end; ++c)
            for (const uint64_t off : VolumeOffsets(p_)) {
                bool seen = false;
                for (unsigned i = 0; i < n; ++i) seen = seen || volumes[i].at == *c + off;
                if (!seen && VolumeAt(*c + off, *c, &volumes[n])) ++n;
            }
        for (unsigned i = 1; i < n; ++i)
            for (unsigned j = i; j > 0 && volumes[j].at < volumes[j - 1].at; --j) std::swap(volumes[j], volumes[j - 1]);
        // A volume in front of the partition sector found is the next drive.
        if (n > 0 && (!found || volumes[0].at < f->table)) {
            *f = Found(volumes[0]);
            TableBefore(volumes[0].at, from, f);
        }
        if (!found && n == 0) return false;
        for (unsigned i = 0; i < n && out_->overlapping == 0; ++i) {
            const Volume& v = volumes[i];
            // A FAT32 volume's backup boot sector lies among its reserved sectors.
            const bool backup = v.at > f->first && v.at < uint64_t(f->first) + kBackupWithin && v.sectors == f->sectors;
            if (v.at != f->first && !backup && v.at < uint64_t(f->first) + f->sectors && f->first < v.at + v.sectors)
                out_->overlapping = static_cast<uint32_t>(v.at);
        }
        return true;
    }

    const PhysicalDrive* p_;
    uint64_t to_;
    uint8_t* bs_;
    LogicalSearch* out_;
    unsigned cylindersLeft_ = kMostGapPlaces, mbLeft_ = kMostGapPlaces;
};

}  // namespace

bool SearchLogicalDrives(const PhysicalDrive* p, uint64_t from, uint64_t to, unsigned most, LogicalSearch* out) {
    std::memset(out, 0, sizeof(*out));
    if (p->SectorsPerTrack == 0 || p->SectorsPerCylinder == 0) return true;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return false;
    Searcher search(p, to, bs, out);
    uint64_t at = from;
    most = std::min(most, kMostFoundLogical);
    FoundLogical f{};
    while (out->count < most && search.Next(at, &f)) {
        if (f.table < at || uint64_t(f.first) + f.sectors > std::min(to, FoundVolumeReach(p))) break;
        out->drives[out->count++] = f;
        at = uint64_t(f.first) + f.sectors;
    }
    // A partition found by its volume alone ends as partitioners end one.
    for (unsigned i = 0; i < out->count; ++i) {
        FoundLogical& d = out->drives[i];
        const uint64_t limit = i + 1 < out->count ? out->drives[i + 1].table : std::min(to, FoundVolumeReach(p));
        if (!d.tableSound) d.sectors = FoundPartitionLength(p, d.first, d.sectors, limit);
    }
    FreeGroup({bs});
    return true;
}

uint32_t FoundPartitionLength(const PhysicalDrive* p, uint64_t first, uint32_t sectors, uint64_t limit) {
    const uint64_t end = first + sectors;
    uint64_t best = end;
    for (const uint64_t up : {Up(end, kSectorsPerMb), Up(end, p->SectorsPerCylinder)}) {
        if (up > limit || up - first > UINT32_MAX) continue;
        if (up == limit) return static_cast<uint32_t>(up - first);
        if (best == end || up < best) best = up;
    }
    return static_cast<uint32_t>(best - first);
}

bool SearchFoundChain(const LogicalSearch& s) {
    for (unsigned i = 0; i < s.count; ++i)
        if (s.drives[i].tableSound) return true;
    return false;
}

void PutFoundExtendedEntry(const PhysicalDrive* p, uint8_t* entry, const LogicalSearch& s, uint8_t id) {
    std::memset(entry, 0, kPartEntrySize);
    if (s.count == 0) return;
    const FoundLogical& last = s.drives[s.count - 1];
    const uint64_t first = s.drives[0].table, end = uint64_t(last.first) + last.sectors;
    Put8(entry, kPeSystemId, end > ChsReach(p) ? kIdExtendedLba : IsExtendedId(id) ? id : kIdExtended);
    PutChsField(p, entry, false, first);
    PutChsField(p, entry, true, end - 1);
    Put32(entry, kPeRelativeSectors, static_cast<uint32_t>(first));
    Put32(entry, kPeTotalSectors, static_cast<uint32_t>(end - first));
}

void PutFoundLink(const PhysicalDrive* p, uint8_t* entry, const FoundLogical& next, uint32_t extStart, uint8_t linkId) {
    std::memset(entry, 0, kPartEntrySize);
    const uint64_t end = uint64_t(next.first) + next.sectors;
    Put8(entry, kPeSystemId, IsExtendedId(linkId) ? linkId : kIdExtended);
    PutChsField(p, entry, false, next.table);
    PutChsField(p, entry, true, end - 1);
    Put32(entry, kPeRelativeSectors, next.table - extStart);
    Put32(entry, kPeTotalSectors, static_cast<uint32_t>(end - next.table));
}

void PutFoundLogicalSector(const PhysicalDrive* p, uint8_t* sector, const FoundLogical& d, const FoundLogical* next,
                           uint32_t extStart, uint8_t linkId) {
    std::memset(sector + kPartTableOffset, 0, kPartEntryCount * kPartEntrySize);
    uint8_t* own = PartEntry(sector, 0);
    Put8(own, kPeSystemId, FoundVolumeSystemId(p, d.sectors, d.fat32));
    PutChsField(p, own, false, d.first);
    PutChsField(p, own, true, uint64_t(d.first) + d.sectors - 1);
    Put32(own, kPeRelativeSectors, d.first - d.table);
    Put32(own, kPeTotalSectors, d.sectors);
    if (next) PutFoundLink(p, PartEntry(sector, 1), *next, extStart, linkId);
    sector[kPartSignatureOffset] = 0x55;
    sector[kPartSignatureOffset + 1] = 0xAA;
}
