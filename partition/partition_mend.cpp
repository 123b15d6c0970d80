// Mending a partition sector in place: entries that agree with themselves,
// lie on the disk and share no sector with another kept entry stay byte for
// byte; a DOS entry that disagrees is rewritten from its relative and total
// fields, or else from its CHS fields, whichever finds a FAT boot sector (an
// extended partition sector for an extended entry) at its start.
#include "partition/partition_mend.h"

#include <array>
#include <cstring>

#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "memory/alloc.h"
#include "partition/logical_search.h"
#include "partition/partition_validate.h"

namespace {

constexpr uint64_t kSectorsPerMb = 2048;
constexpr uint64_t kScanCylinders = 20;    // the cylinder starts the rebuild's search reads
constexpr uint32_t kFamilyIdsFrom = 0x100000;  // below it the id follows the size alone
constexpr char kLabelFat12[] = "FAT12";

struct Span {
    uint64_t first, count;
    bool Overlaps(const Span& o) const { return first < o.first + o.count && o.first < first + count; }
};

bool HasSignature(const uint8_t* sector) {
    return sector[kPartSignatureOffset] == 0x55 && sector[kPartSignatureOffset + 1] == 0xAA;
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
        bool placed = false;
        if (own < 0 && kept && !AnyBad(bad)) placed = PlaceLostDrive();
        if (placed) return {true, true, true};
        return {kept, own >= 0 && !bad[own], false};
    }

    // Keeps every entry in use; false unless each one is sound and clear of
    // the others.
    bool KeepSoundEntries() {
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(sector_, i);
            if (!EntryInUse(e)) continue;
            const Span span{EntryFirstSector(p_, e), Get32(e, kPeTotalSectors)};
            if ((ValidatePartitionEntry(p_, e, 0) & StatusDamaged) || !Fits(span)) return false;
            Keep(span);
        }
        return keptCount_ > 0;
    }

    // A master boot record whose DOS data entry was cleared while the
    // partitions beside it stayed sound: a FAT volume lying wholly in the
    // free space before them or between them, found where partitions start,
    // gets an entry again in an all-zero slot. Two such volumes, or none,
    // leave the table as it is.
    bool PlaceLostDrive() {
        if (lba_ != 0 || p_->SectorsPerTrack == 0 || p_->SectorsPerCylinder == 0) return false;
        int slot = -1;
        for (unsigned i = 0; i < kPartEntryCount && slot < 0; ++i) {
            const uint8_t* e = PartEntry(sector_, i);
            bool zero = true;
            for (unsigned b = 0; b < kPartEntrySize; ++b) zero = zero && e[b] == 0;
            if (zero) slot = int(i);
        }
        if (slot < 0) return false;
        uint8_t* bs = nullptr;
        if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return false;
        Span found{};
        uint64_t nextStart = 0;  // where the partition after the volume found starts
        bool fat32 = false, diagnostic = false;
        unsigned candidates = 0;
        uint64_t from = 1;
        // The free spaces, lowest first: each ends where the next kept
        // partition starts (the last one at the end of the disk is not
        // looked at: nothing shows where a partition there would end).
        for (unsigned round = 0; round <= keptCount_ && candidates < 2; ++round) {
            uint64_t to = UINT64_MAX, next = UINT64_MAX;
            for (unsigned k = 0; k < keptCount_; ++k)
                if (kept_[k].first >= from && kept_[k].first < to) {
                    to = kept_[k].first;
                    next = kept_[k].first + kept_[k].count;
                }
            if (to == UINT64_MAX) break;
            for (uint64_t at : Starts(from, to)) {
                if (at == 0 || candidates >= 2) continue;
                uint32_t volume = 0;
                if (ReadDiskSectors(p_, at, 1, bs) != 0 || !HoldsFatVolume(bs, to - at, &volume)) continue;
                ++candidates;
                found = {at, volume};
                nextStart = to;
                fat32 = Get16(bs, kBsFatLength16) == 0;
                diagnostic = !fat32 && BytesEqual(bs, kBs16FsType, kLabelFat12, kBsFsTypeCompared);
            }
            from = next;
        }
        FreeGroup({bs});
        // A FAT12 volume labelled as the diagnostic partition is no drive.
        if (candidates != 1 || diagnostic || found.first > UINT32_MAX || !Fits(found)) return false;
        uint8_t* e = PartEntry(sector_, unsigned(slot));
        bool active = false;
        for (unsigned i = 0; i < kPartEntryCount; ++i)
            active = active || Get8(PartEntry(sector_, i), kPeBootIndicator) == kBootActive;
        if (!active && p_->DriveIndex == 0) Put8(e, kPeBootIndicator, kBootActive);
        found.count = FoundPartitionLength(p_, found.first, uint32_t(found.count), nextStart);
        Put8(e, kPeSystemId, SystemIdFor(uint32_t(found.count), fat32));
        PutChsField(p_, e, false, found.first);
        PutChsField(p_, e, true, found.first + found.count - 1);
        Put32(e, kPeRelativeSectors, static_cast<uint32_t>(found.first));
        Put32(e, kPeTotalSectors, static_cast<uint32_t>(found.count));
        Keep(found);
        return true;
    }

    uint8_t SystemIdFor(uint32_t sectors, bool fat32) const { return FoundVolumeSystemId(p_, sectors, fat32); }

private:
    static bool AnyBad(const bool* bad) {
        for (unsigned i = 0; i < kPartEntryCount; ++i)
            if (bad[i]) return true;
        return false;
    }

    // Where a partition may start in the free space [from, to), as the
    // rebuild's search looks: one track in, 1 MB in, the first cylinder
    // starts, and the first track, cylinder and 1 MB boundary from `from`
    // on. Each place once; 0 marks an unused slot.
    std::array<uint64_t, 4 + kScanCylinders> Starts(uint64_t from, uint64_t to) const {
        std::array<uint64_t, 4 + kScanCylinders> at{};
        const auto up = [from](uint64_t step) { return (from + step - 1) / step * step; };
        const uint64_t spt = p_->SectorsPerTrack, spc = p_->SectorsPerCylinder;
        uint64_t places[4 + kScanCylinders] = {spt, kSectorsPerMb, up(spt), up(spc), up(kSectorsPerMb)};
        for (uint64_t c = 1; c < kScanCylinders; ++c) places[4 + c] = c * spc;
        unsigned n = 0;
        for (uint64_t place : places) {
            if (place < from || place >= to) continue;
            bool seen = false;
            for (unsigned i = 0; i < n; ++i) seen = seen || at[i] == place;
            if (!seen && n < at.size()) at[n++] = place;
        }
        return at;
    }

    // On the disk, past this partition sector and clear of every kept entry.
    bool Fits(const Span& s) const {
        if (s.count == 0 || s.first <= lba_ || s.first + s.count > FoundVolumeReach(p_)) return false;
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
                !HoldsFatVolume(bs, FoundVolumeReach(p_) - probe.first, &volume))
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

uint8_t FoundVolumeSystemId(const PhysicalDrive* p, uint32_t sectors, bool fat32) {
    if (fat32) return kIdFat32;
    if (sectors >= kFamilyIdsFrom) return kIdFat16;
    return static_cast<uint8_t>(ChoosePartitionSystemId(p, 0, 0, sectors));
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

bool GiveLogicalEntryItsId(const PhysicalDrive* p, uint8_t* sector, uint32_t sectorLba) {
    if (sectorLba == 0 || FindPartitionEntry(sector, kEntryData) >= 0) return false;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return false;
    bool given = false;
    for (unsigned i = 0; i < kPartEntryCount && !given; ++i) {
        uint8_t* e = PartEntry(sector, i);
        if (!IsExtendedId(Get8(e, kPeSystemId))) continue;
        uint8_t asLogical[kPartEntrySize];
        std::memcpy(asLogical, e, kPartEntrySize);
        Put8(asLogical, kPeSystemId, kIdFat16);
        const uint32_t total = Get32(e, kPeTotalSectors);
        if (ValidatePartitionEntry(p, asLogical, 0) & StatusDamaged) continue;
        if (ReadDiskSectors(p, EntryFirstSector(p, asLogical), 1, bs) != 0 || !HoldsFatVolume(bs, total)) continue;
        const bool fat32 = Get16(bs, kBsFatLength16) == 0;
        Put8(e, kPeSystemId, Mender(p, sector, sectorLba).SystemIdFor(total, fat32));
        given = true;
    }
    FreeGroup({bs});
    return given;
}

bool PlaceLostPrimaryDrive(const PhysicalDrive* p, uint8_t* sector) {
    Mender m(p, sector, 0);
    return FindPartitionEntry(sector, kEntryData) < 0 && m.KeepSoundEntries() && m.PlaceLostDrive();
}
