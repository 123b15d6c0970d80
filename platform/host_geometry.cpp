// The geometry of a disk image given without C/H/S: the one its partition
// table was written with, found from the table's own CHS fields, else for a
// volume made straight on the disk the one its boot sector gives, else the
// one a BIOS gives a disk of its size.
#include <algorithm>
#include <array>
#include <vector>

#include "core/boot_sector_layout.h"
#include "core/chs.h"
#include "core/partition_layout.h"
#include "platform/host_disk.h"

namespace host {
namespace {

constexpr uint32_t kMaxHeads = 255;
constexpr uint32_t kMaxSectorsPerTrack = 63;
// Extended partition sectors the geometry guess reads behind the master
// boot record at most (its own bound, apart from the chain START walks).
constexpr unsigned kMaxGeometryChainSectors = 64;

// One CHS field of a used entry and the absolute sector its LBA fields name.
struct ChsEvidence {
    uint32_t cylinder = 0, head = 0, sector = 0;
    uint64_t lba = 0;
    bool end = false;
    bool named = true;  // false: the LBA fields name no sector (a count of 0)

    bool InReach() const { return cylinder < kMaxChsCylinder; }
};

ChsEvidence ReadField(const uint8_t* e, unsigned headOffset, unsigned cylSecOffset) {
    const uint16_t cs = Get16(e, cylSecOffset);
    ChsEvidence f;
    f.cylinder = uint32_t(cs >> 8) | (uint32_t(cs & 0xC0) << 2);
    f.sector = cs & 0x3Fu;
    f.head = Get8(e, headOffset);
    return f;
}

// The start and end fields of each used entry of one partition sector; an
// entry's relative field counts from `base` (0 in the master boot record).
void AddEntry(const uint8_t* e, uint64_t base, std::vector<ChsEvidence>& out) {
    const uint64_t first = base + Get32(e, kPeRelativeSectors);
    const uint32_t count = Get32(e, kPeTotalSectors);
    ChsEvidence start = ReadField(e, kPeStartHead, kPeStartCylSec);
    start.lba = first;
    ChsEvidence end = ReadField(e, kPeEndHead, kPeEndCylSec);
    end.end = true;
    end.named = count != 0;
    end.lba = first + count - (count ? 1 : 0);
    out.push_back(start);
    out.push_back(end);
}

bool HasSignature(const uint8_t* sector) {
    return sector[kPartSignatureOffset] == 0x55 && sector[kPartSignatureOffset + 1] == 0xAA;
}

// The fields of the master boot record's used entries.
std::vector<ChsEvidence> TableFields(const uint8_t* mbr) {
    std::vector<ChsEvidence> fields;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* e = PartEntry(mbr, i);
        if (Get8(e, kPeSystemId) != 0) AddEntry(e, 0, fields);
    }
    return fields;
}

// The fields of the extended partition sectors behind the master boot
// record's first extended entry: each sector's logical entry (relative to
// that sector) and its link (relative to the extended partition).
std::vector<ChsEvidence> ChainFields(const uint8_t* mbr, uint64_t totalSectors, const SectorReader& read) {
    std::vector<ChsEvidence> fields;
    if (!read) return fields;
    uint64_t extended = 0;
    for (unsigned i = 0; i < kPartEntryCount && extended == 0; ++i) {
        const uint8_t* e = PartEntry(mbr, i);
        if (IsExtendedId(Get8(e, kPeSystemId))) extended = Get32(e, kPeRelativeSectors);
    }
    uint64_t at = extended;
    uint8_t sector[kSector];
    for (unsigned n = 0; n < kMaxGeometryChainSectors && at != 0 && at < totalSectors; ++n) {
        if (!read(at, sector) || !HasSignature(sector)) break;
        uint64_t next = 0;
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(sector, i);
            const uint8_t id = Get8(e, kPeSystemId);
            if (id == 0) continue;
            const bool link = IsExtendedId(id);
            AddEntry(e, link ? extended : at, fields);
            if (link && next == 0) next = extended + Get32(e, kPeRelativeSectors);
        }
        if (next == at) break;
        at = next;
    }
    return fields;
}

// True when every field within the CHS reach names exactly its LBA sector
// under heads h and s sectors per track.
bool Fits(const std::vector<ChsEvidence>& fields, uint32_t h, uint32_t s) {
    for (const ChsEvidence& f : fields) {
        if (!f.InReach()) continue;
        if (!f.named || f.sector == 0 || f.sector > s || f.head >= h) return false;
        if (ChsToLba(f.cylinder, f.head, f.sector, h, s) != f.lba) return false;
    }
    return true;
}

// True when every end within the CHS reach is the last sector of a cylinder.
bool EndsOnCylinders(const std::vector<ChsEvidence>& fields, uint32_t h, uint32_t s) {
    for (const ChsEvidence& f : fields)
        if (f.end && f.InReach() && (f.head != h - 1 || f.sector != s)) return false;
    return true;
}

// The geometry every field fits, heads 0 when none does; of several, the one
// whose ends lie on cylinder boundaries, then 255/63, then the most heads.
Geometry FittingGeometry(const std::vector<ChsEvidence>& fields) {
    uint32_t leastHeads = 1, leastSectors = 1;
    bool anyInReach = false;
    for (const ChsEvidence& f : fields) {
        leastHeads = std::max(leastHeads, f.head + 1);
        leastSectors = std::max(leastSectors, f.sector);
        anyInReach = anyInReach || f.InReach();
    }
    Geometry best;
    if (!anyInReach || leastHeads > kMaxHeads) return best;
    auto rank = [&](uint32_t h, uint32_t s) {
        return std::array<uint32_t, 4>{EndsOnCylinders(fields, h, s), h == kMaxHeads && s == kMaxSectorsPerTrack, h, s};
    };
    for (uint32_t s = leastSectors; s <= kMaxSectorsPerTrack; ++s)
        for (uint32_t h = leastHeads; h <= kMaxHeads; ++h)
            if (Fits(fields, h, s) && (best.heads == 0 || rank(h, s) > rank(best.heads, best.sectors)))
                best = {0, h, s};
    return best;
}

// The geometry of a table whose entries all end at one head and sector, taken
// as the last of a cylinder, when the starts within the CHS reach agree;
// heads 0 otherwise. It reads a table whose counts or end cylinders are off.
Geometry GeometryFromEnds(const uint8_t* mbr) {
    Geometry none;
    uint32_t heads = 0, sectors = 0;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* e = PartEntry(mbr, i);
        if (Get8(e, kPeSystemId) == 0) continue;
        const uint32_t h = uint32_t(Get8(e, kPeEndHead)) + 1;
        const uint32_t s = Get16(e, kPeEndCylSec) & 0x3F;
        if (s == 0 || h > kMaxHeads) return none;
        if (heads == 0) {
            heads = h, sectors = s;
        } else if (h != heads || s != sectors) {
            return none;
        }
    }
    if (heads == 0) return none;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* e = PartEntry(mbr, i);
        if (Get8(e, kPeSystemId) == 0) continue;
        const ChsEvidence f = ReadField(e, kPeStartHead, kPeStartCylSec);
        if (!f.InReach() || f.sector == 0) continue;
        const uint64_t lba = (uint64_t(f.cylinder) * heads + f.head) * sectors + f.sector - 1;
        if (lba != Get32(e, kPeRelativeSectors)) return none;
    }
    return {0, heads, sectors};
}

// One more than the highest cylinder a field names within the image: a
// partition sfdisk lays out to the end of an image that is no whole number
// of cylinders ends in a last cylinder the image holds only in part.
uint32_t CylindersNamed(const std::vector<ChsEvidence>& fields, uint64_t totalSectors) {
    uint32_t cylinders = 0;
    for (const ChsEvidence& f : fields)
        if (f.InReach() && f.named && f.lba < totalSectors) cylinders = std::max(cylinders, f.cylinder + 1);
    return cylinders;
}

// The geometry the partition table was written with, heads 0 when it shows
// none; its cylinders are those its fields name (0 when they give none).
Geometry GeometryFromTable(const uint8_t* mbr, uint64_t totalSectors, const SectorReader& read) {
    if (!mbr || !HasSignature(mbr)) return {};
    const std::vector<ChsEvidence> table = TableFields(mbr);
    // The chain's fields decide among the geometries the master boot record
    // fits; a damaged chain does not overrule the master boot record.
    std::vector<ChsEvidence> all = table;
    const std::vector<ChsEvidence> chain = ChainFields(mbr, totalSectors, read);
    all.insert(all.end(), chain.begin(), chain.end());
    Geometry g = FittingGeometry(all);
    if (g.heads) {
        g.cylinders = CylindersNamed(all, totalSectors);
        return g;
    }
    if (!chain.empty()) g = FittingGeometry(table);
    if (g.heads) {
        g.cylinders = CylindersNamed(table, totalSectors);
        return g;
    }
    return GeometryFromEnds(mbr);
}

// The sectors of a volume whose boot sector is sector 0, 0 when the sector
// is none or the volume runs past the image.
uint64_t BootSectorVolume(const uint8_t* bs, uint64_t totalSectors) {
    if (!HasSignature(bs) || !IsSoundJump(bs) || Get16(bs, kBsBytesPerSector) != kSector) return 0;
    const uint64_t volume = BpbTotalSectors(bs);
    return volume <= totalSectors ? volume : 0;
}

uint32_t CylindersFor(uint64_t sectors, uint32_t heads, uint32_t perTrack) {
    const uint64_t perCylinder = uint64_t(heads) * perTrack;
    return uint32_t(std::min<uint64_t>((sectors + perCylinder - 1) / perCylinder, UINT32_MAX));
}

// The heads and sectors per track such a boot sector gives, as a BIOS takes
// them for a disk without a partition table, when they reach the whole
// volume within the BIOS cylinders; heads 0 otherwise.
Geometry GeometryFromBootSector(const uint8_t* bs, uint64_t totalSectors) {
    const uint64_t volume = BootSectorVolume(bs, totalSectors);
    const uint32_t heads = Get16(bs, kBsHeads), sectors = Get16(bs, kBsSectorsPerTrack);
    if (volume == 0 || heads == 0 || heads > kMaxHeads || sectors == 0 || sectors > kMaxSectorsPerTrack) return {};
    const uint32_t cylinders = CylindersFor(volume, heads, sectors);
    if (cylinders > kMaxBiosCylinders) return {};
    return {cylinders, heads, sectors};
}

}  // namespace

Geometry InferGeometry(const uint8_t* mbr, uint64_t imageBytes, const SectorReader& read) {
    const uint64_t total = imageBytes / kSector;
    Geometry g = GeometryFromTable(mbr, total, read);
    if (g.heads == 0 && mbr) g = GeometryFromBootSector(mbr, total);
    if (g.heads == 0) {
        // The usual BIOS translation: the fewest heads that keep the
        // cylinders within 1024, at 63 sectors per track.
        g.sectors = kMaxSectorsPerTrack;
        g.heads = kMaxHeads;
        for (uint32_t h : {16u, 32u, 64u, 128u}) {
            if (total <= uint64_t(h) * kMaxSectorsPerTrack * kMaxBiosCylinders) {
                g.heads = h;
                break;
            }
        }
        // A volume made straight on the disk may end in a last cylinder the
        // image holds only in part.
        if (mbr) g.cylinders = CylindersFor(BootSectorVolume(mbr, total), g.heads, g.sectors);
    }
    // The whole cylinders the image holds, and a last one it holds in part
    // where the table places sectors in it.
    const uint64_t cylinders = std::max<uint64_t>(total / (uint64_t(g.heads) * g.sectors), g.cylinders);
    g.cylinders = uint32_t(std::clamp<uint64_t>(cylinders, 1, kMaxBiosCylinders));
    return g;
}

}  // namespace host
