// Findings of a partition sector: every entry in use is held against the
// geometry of its disk, against its own CHS fields and against the others.
#include "partition/partition_validate.h"

#include "core/chs.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"

const int16_t KnownSystemIds[] = {kIdFat12, kIdFat16Small, kIdExtended,    kIdFat16,      kIdFat32,
                                  kIdFat32Lba, kIdFat16Lba, kIdExtendedLba, kIdDiagnostic, -1};

namespace {

constexpr unsigned kMaxKnownIds = 16;  // bound of the walk over KnownSystemIds

bool IsKnownSystemId(uint8_t id) {
    for (unsigned i = 0; i < kMaxKnownIds && KnownSystemIds[i] != -1; ++i)
        if (KnownSystemIds[i] == id) return true;
    return false;
}

// Geometry values are compared as 16-bit signed numbers.
int16_t S16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

struct ChsField {
    uint16_t cylinder, head, sector;
};

ChsField ReadChs(const uint8_t* entry, unsigned headOffset, unsigned cylSecOffset) {
    const CylSec cs = SplitCylSec(Get16(entry, cylSecOffset));
    return {cs.cylinder, Get8(entry, headOffset), cs.sector};
}

// A field that holds cylinder 1023 for a position past the CHS reach, as
// partitioners write it on a disk larger than the BIOS can address.
bool HoldsPastReach(const PhysicalDrive* p, ChsField f, uint64_t position) {
    return p->MaxCylinder >= kMaxChsCylinder && f.cylinder == kMaxChsCylinder && f.sector != 0 &&
           position >= ChsReach(p);
}

struct Span {
    uint64_t first, count;
};

// The sectors an entry in use covers: by its relative field, or by its CHS
// start when the relative-sectors test is off.
Span EntrySpan(const PhysicalDrive* p, const uint8_t* entry, uint32_t options) {
    const ChsField s = ReadChs(entry, kPeStartHead, kPeStartCylSec);
    const uint64_t first = (options & kValidateNoRelativeTest)
                               ? uint64_t(AbsoluteStart(p, s.head, s.sector, s.cylinder))
                               : EntryFirstSector(p, entry);
    return {first, Get32(entry, kPeTotalSectors)};
}

}  // namespace

bool EntryInUse(const uint8_t* entry) { return Get8(entry, kPeSystemId) != 0; }

uint32_t ChsReach(const PhysicalDrive* p) { return (uint32_t(p->MaxCylinder) + 1u) * p->SectorsPerCylinder; }

uint64_t FoundVolumeReach(const PhysicalDrive* p) {
    if (p->MaxCylinder >= kMaxChsCylinder) return UINT64_MAX;
    // A last cylinder the BIOS does not report, or with the extensions the
    // disk's own end, whichever lies further.
    const uint64_t cylinders = uint64_t(ChsReach(p)) + p->SectorsPerCylinder;
    return p->TotalSectors > cylinders ? p->TotalSectors : cylinders;
}

uint64_t EntryFirstSector(const PhysicalDrive* p, const uint8_t* entry) {
    // A further extended entry counts from the outermost extended partition,
    // everything else from this partition sector.
    const uint32_t reference = IsExtendedId(Get8(entry, kPeSystemId)) ? p->ExtStartSector : p->ChainSector;
    return uint64_t(reference) + Get32(entry, kPeRelativeSectors);
}

StatusWord ValidatePartitionEntry(const PhysicalDrive* p, const uint8_t* entry, uint32_t options) {
    StatusWord f = 0;
    const bool relativeTest = !(options & kValidateNoRelativeTest);
    const ChsField start = ReadChs(entry, kPeStartHead, kPeStartCylSec);
    const ChsField end = ReadChs(entry, kPeEndHead, kPeEndCylSec);
    const uint32_t chsFirst = AbsoluteStart(p, start.head, start.sector, start.cylinder);
    const uint32_t chsEnd = AbsoluteEnd(p, end.head, end.sector, end.cylinder);
    const uint32_t total = Get32(entry, kPeTotalSectors);
    const uint64_t first = relativeTest ? EntryFirstSector(p, entry) : chsFirst;

    // Past the CHS reach the fields hold cylinder 1023 and only the relative
    // and total fields place the partition.
    const bool startPast = HoldsPastReach(p, start, relativeTest ? first : ChsReach(p));
    const uint64_t lastByChs = (startPast ? first : chsFirst) + total - (total ? 1 : 0);
    const bool endPast = HoldsPastReach(p, end, lastByChs);

    if (total == 0) f |= PartTotalMismatch;
    if (!startPast && !endPast && total != chsEnd - chsFirst) f |= PartTotalMismatch;
    if (startPast && !endPast) f |= PartTotalMismatch;
    // A partition never starts on its own partition sector.
    if (relativeTest && ((!startPast && first != chsFirst) || Get32(entry, kPeRelativeSectors) == 0))
        f |= PartRelativeMismatch;

    const int16_t perTrack = S16(p->SectorsPerTrack);
    const int16_t lastHead = S16(p->Heads - 1u);
    const int16_t maxCylinder = S16(p->MaxCylinder);
    StatusWord alignment = 0;
    if (!startPast) {
        if (start.sector != 1) alignment |= PartStartSectorNotOne;
        if (start.sector == 0) f |= PartStartSectorZero;
        if (perTrack < S16(start.sector)) f |= PartStartSectorPastTrack;
        if (S16(start.head) > lastHead) f |= PartStartHeadPastHeads;
        if (maxCylinder < S16(start.cylinder)) f |= PartStartCylinderPastDisk;
    }
    if (!endPast) {
        if (S16(end.sector) != perTrack) alignment |= PartEndNotTrackEnd;
        if (end.sector == 0) f |= PartEndSectorZero;
        if (perTrack < S16(end.sector)) f |= PartEndSectorPastTrack;
        if (S16(end.head) > lastHead) f |= PartEndHeadPastHeads;
        if (maxCylinder < S16(end.cylinder)) f |= PartEndCylinderPastDisk;
    }
    // Partitions aligned as modern tools align them are sound: the alignment
    // is named only beside another finding of the same entry.
    if (f) f |= alignment | StatusDamaged;
    // An id tov does not repair is a finding, not damage.
    if (!IsKnownSystemId(Get8(entry, kPeSystemId))) f |= PartUnknownSystemId;
    return f;
}

StatusWord ValidatePartitionTable(const PhysicalDrive* p, const uint8_t* sector, uint32_t options) {
    StatusWord findings = 0;
    unsigned used = 0;
    Span spans[kPartEntryCount];
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* entry = PartEntry(sector, i);
        if (!EntryInUse(entry)) continue;
        findings |= ValidatePartitionEntry(p, entry, options);
        spans[used++] = EntrySpan(p, entry, options);
    }
    for (unsigned i = 0; i < used; ++i)
        for (unsigned j = i + 1; j < used; ++j)
            if (spans[i].count && spans[j].count && spans[i].first < spans[j].first + spans[j].count &&
                spans[j].first < spans[i].first + spans[i].count)
                findings |= StatusDamaged | PartEntriesOverlap;
    if (used == 0) findings |= StatusDamaged;
    return findings;
}

uint32_t AbsoluteStart(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder) {
    return static_cast<uint32_t>(ChsToLba(cylinder, head, sector, p->Heads, p->SectorsPerTrack));
}

uint32_t AbsoluteEnd(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder) {
    return static_cast<uint32_t>(ChsToLba(cylinder, head, sector, p->Heads, p->SectorsPerTrack) + 1);
}

void PutChsField(const PhysicalDrive* p, uint8_t* entry, bool end, uint64_t lba) {
    uint16_t c = kMaxChsCylinder, h = static_cast<uint16_t>(p->Heads - 1u), s = p->SectorsPerTrack;
    const bool named = p->MaxCylinder + 1u < kMaxChsCylinder ? lba < FoundVolumeReach(p) : lba < ChsReach(p);
    if (p->SectorsPerCylinder && p->SectorsPerTrack && named) {
        const ChsAddress at = LbaToChs(lba, p->Heads, p->SectorsPerTrack);
        c = static_cast<uint16_t>(at.cylinder);
        h = static_cast<uint16_t>(at.head);
        s = static_cast<uint16_t>(at.sector);
    }
    Put8(entry, end ? kPeEndHead : kPeStartHead, static_cast<uint8_t>(h));
    Put16(entry, end ? kPeEndCylSec : kPeStartCylSec, PackCylSec(c, s));
}
