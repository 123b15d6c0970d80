// Mending a partition sector in place: entries that agree with themselves,
// lie on the disk and share no sector with another kept entry stay byte for
// byte; a DOS entry that disagrees is rewritten from its relative and total
// fields, or else from its CHS fields, whichever finds a FAT boot sector (an
// extended partition sector for an extended entry) at its start.
#include "partition/partition_mend.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"
#include "memory/alloc.h"
#include "partition/partition_validate.h"

namespace {

constexpr uint8_t kMaxClusterSectors = 128;
constexpr uint8_t kLowestMedia = 0xF0;
constexpr uint64_t kSectorsPerMb = 2048;

struct Span {
    uint64_t first, count;
    bool Overlaps(const Span& o) const { return first < o.first + o.count && o.first < first + count; }
};

bool HasSignature(const uint8_t* sector) {
    return sector[kPartSignatureOffset] == 0x55 && sector[kPartSignatureOffset + 1] == 0xAA;
}

// The sectors the disk is known to hold: the CHS reach, or no bound on a
// disk the BIOS addresses only in part.
uint64_t DiskBound(const PhysicalDrive* p) {
    return p->MaxCylinder >= kMaxChsCylinder ? UINT64_MAX : uint64_t(ChsReach(p));
}

class Mender {
public:
    Mender(const PhysicalDrive* p, uint8_t* sector, uint32_t lba) : p_(p), sector_(sector), lba_(lba) {}

    MendOutcome Run() {
        bool bad[kPartEntryCount] = {};
        bool kept = false;
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(sector_, i);
            if (!EntryInUse(e)) continue;
            const Span span{EntryFirstSector(p_, e), Get32(e, kPeTotalSectors)};
            if (!(ValidatePartitionEntry(p_, e, 0) & StatusDamaged) && Fits(span)) {
                Keep(span);
                kept = true;
            } else {
                bad[i] = true;
            }
        }
        // Entries of other systems that disagree are left as they are, and
        // so is the table around them: no DOS entry is placed over either
        // place they may mean.
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(sector_, i);
            if (!bad[i] || IsDosId(Get8(e, kPeSystemId))) continue;
            kept = true;
            Keep({EntryFirstSector(p_, e), Get32(e, kPeTotalSectors)});
            const CylSec start = SplitCylSec(Get16(e, kPeStartCylSec));
            const CylSec end = SplitCylSec(Get16(e, kPeEndCylSec));
            const uint64_t first = AbsoluteStart(p_, Get8(e, kPeStartHead), start.sector, start.cylinder);
            const uint64_t last = AbsoluteEnd(p_, Get8(e, kPeEndHead), end.sector, end.cylinder);
            if (last > first) Keep({first, last - first});
        }
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            if (!bad[i] || !IsDosId(Get8(PartEntry(sector_, i), kPeSystemId))) continue;
            if (MendEntry(PartEntry(sector_, i))) {
                bad[i] = false;
                kept = true;
            }
        }
        // The drive's own entry, still not placed, gives way to a FAT volume
        // found at a standard start behind this partition sector.
        const int own = FindPartitionEntry(sector_, kEntryData);
        if (own >= 0 && bad[own] && kept && TakeStandardStart(PartEntry(sector_, unsigned(own)))) bad[own] = false;
        return {kept, own >= 0 && !bad[own]};
    }

private:
    // On the disk, past this partition sector and clear of every kept entry.
    bool Fits(const Span& s) const {
        if (s.count == 0 || s.first <= lba_ || s.first + s.count > DiskBound(p_)) return false;
        for (unsigned i = 0; i < keptCount_; ++i)
            if (kept_[i].Overlaps(s)) return false;
        return true;
    }
    void Keep(const Span& s) {
        if (keptCount_ < 2 * kPartEntryCount) kept_[keptCount_++] = s;
    }

    bool Evidence(uint8_t id, const Span& s) const {
        uint8_t* buffer = nullptr;
        if (AllocGroup({Slot(buffer, kSectorSize)}) != 0) return false;
        bool found = false;
        if (ReadDiskSectors(p_, s.first, 1, buffer) == 0)
            found = IsExtendedId(id) ? HoldsExtendedSector(buffer) : HoldsFatVolume(buffer, s.count);
        FreeGroup({buffer});
        return found;
    }

    bool MendEntry(uint8_t* e) {
        const uint8_t id = Get8(e, kPeSystemId);
        Span candidates[2];
        unsigned n = 0;
        candidates[n++] = {EntryFirstSector(p_, e), Get32(e, kPeTotalSectors)};
        const CylSec start = SplitCylSec(Get16(e, kPeStartCylSec));
        const CylSec end = SplitCylSec(Get16(e, kPeEndCylSec));
        const uint16_t startHead = Get8(e, kPeStartHead), endHead = Get8(e, kPeEndHead);
        if (ChsFieldOk(start, startHead)) {
            const uint64_t first = AbsoluteStart(p_, startHead, start.sector, start.cylinder);
            const uint64_t last = AbsoluteEnd(p_, endHead, end.sector, end.cylinder);
            const uint64_t count = ChsFieldOk(end, endHead) && last > first ? last - first : Get32(e, kPeTotalSectors);
            candidates[n++] = {first, count};
        }
        for (unsigned i = 0; i < n; ++i) {
            const Span& s = candidates[i];
            if (s.count > UINT32_MAX || !Fits(s) || !Evidence(id, s)) continue;
            const uint32_t reference = IsExtendedId(id) ? p_->ExtStartSector : p_->ChainSector;
            if (s.first < reference || s.first - reference > UINT32_MAX) continue;
            PutChsField(p_, e, false, s.first);
            PutChsField(p_, e, true, s.first + s.count - 1);
            Put32(e, kPeRelativeSectors, static_cast<uint32_t>(s.first - reference));
            Put32(e, kPeTotalSectors, static_cast<uint32_t>(s.count));
            Keep(s);
            return true;
        }
        return false;
    }

    // One track in, as DOS places a partition, and 1 MB in, as later tools
    // align it; the entry then covers exactly the volume found there.
    bool TakeStandardStart(uint8_t* e) {
        uint8_t* bs = nullptr;
        if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return false;
        const uint64_t offsets[] = {p_->SectorsPerTrack, kSectorsPerMb};
        bool taken = false;
        for (uint64_t offset : offsets) {
            const Span probe{uint64_t(lba_) + offset, 1};
            uint32_t volume = 0;
            if (offset == 0 || !Fits(probe) || ReadDiskSectors(p_, probe.first, 1, bs) != 0 ||
                !HoldsFatVolume(bs, DiskBound(p_) - probe.first, &volume))
                continue;
            const Span s{probe.first, volume};
            if (!Fits(s)) continue;
            PutChsField(p_, e, false, s.first);
            PutChsField(p_, e, true, s.first + s.count - 1);
            Put32(e, kPeRelativeSectors, static_cast<uint32_t>(offset));
            Put32(e, kPeTotalSectors, volume);
            Keep(s);
            taken = true;
            break;
        }
        FreeGroup({bs});
        return taken;
    }

    bool ChsFieldOk(CylSec cs, uint16_t head) const {
        return cs.sector >= 1 && cs.sector <= p_->SectorsPerTrack && head < p_->Heads && cs.cylinder <= p_->MaxCylinder &&
               cs.cylinder < kMaxChsCylinder;
    }

    const PhysicalDrive* p_;
    uint8_t* sector_;
    uint32_t lba_;
    Span kept_[2 * kPartEntryCount] = {};
    unsigned keptCount_ = 0;
};

}  // namespace

bool HoldsFatVolume(const uint8_t* bs, uint64_t maxSectors, uint32_t* volumeSectors) {
    if (!HasSignature(bs) || (bs[kBsJump] != 0xEB && bs[kBsJump] != 0xE9)) return false;
    if (Get16(bs, kBsBytesPerSector) != kBsSectorBytes) return false;
    const uint8_t cluster = Get8(bs, kBsSectorsPerCluster);
    if (cluster == 0 || cluster > kMaxClusterSectors || (cluster & (cluster - 1)) != 0) return false;
    if (Get16(bs, kBsReservedSectors) == 0) return false;
    const uint8_t fats = Get8(bs, kBsFatCount);
    if (fats < 1 || fats > 2 || Get8(bs, kBsMedia) < kLowestMedia) return false;
    uint32_t total = Get16(bs, kBsTotalSectors16);
    if (total == 0) total = Get32(bs, kBsTotalSectors32);
    if (total == 0 || total > maxSectors) return false;
    if (volumeSectors) *volumeSectors = total;
    return true;
}

bool HoldsExtendedSector(const uint8_t* sector) {
    if (!HasSignature(sector)) return false;
    const uint8_t link = Get8(PartEntry(sector, 1), kPeSystemId);
    return (link == 0 || IsExtendedId(link)) && !EntryInUse(PartEntry(sector, 2)) &&
           !EntryInUse(PartEntry(sector, 3));
}

MendOutcome MendPartitionTable(const PhysicalDrive* p, uint8_t* sector, uint32_t sectorLba) {
    return Mender(p, sector, sectorLba).Run();
}
