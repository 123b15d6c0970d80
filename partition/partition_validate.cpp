// Findings of a partition sector: every entry in use is held against the
// geometry of its disk and against its own CHS fields.
#include "partition/partition_validate.h"

#include "disk/bios_disk.h"
#include "disk/partition_layout.h"

const int16_t KnownSystemIds[] = {kIdFat12, kIdFat16Small, kIdExtended, kIdFat16,
                                  kIdFat32, kIdFat32Lba,   kIdDiagnostic, -1};

namespace {

constexpr unsigned kMaxKnownIds = 16;  // bound of the walk over KnownSystemIds

bool IsKnownSystemId(uint8_t id) {
    for (unsigned i = 0; i < kMaxKnownIds && KnownSystemIds[i] != -1; ++i)
        if (KnownSystemIds[i] == id) return true;
    return false;
}

bool IsEmptyEntry(const uint8_t* entry) {
    for (unsigned i = 0; i < kPartEntrySize; ++i)
        if (entry[i] != 0) return false;
    return true;
}

// Geometry values are compared as 16-bit signed numbers.
int16_t S16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

StatusWord EntryFindings(const PhysicalDrive* p, const uint8_t* entry, uint32_t options) {
    StatusWord f = 0;
    const uint8_t id = Get8(entry, kPeSystemId);
    if (!IsKnownSystemId(id)) f |= StatusDamaged | PartUnknownSystemId;

    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    const CylSec end = SplitCylSec(Get16(entry, kPeEndCylSec));
    const uint16_t startHead = Get8(entry, kPeStartHead);
    const uint16_t endHead = Get8(entry, kPeEndHead);
    const uint32_t first = AbsoluteStart(p, startHead, start.sector, start.cylinder);
    const uint32_t last = AbsoluteEnd(p, endHead, end.sector, end.cylinder);
    const uint32_t size = last - first;

    // A further extended entry counts from the outermost extended partition,
    // everything else from the cylinder of this partition sector.
    const uint32_t reference = id == kIdExtended ? p->ExtStartCylinder : p->ChainCylinder;
    const uint32_t relative = first - reference * p->SectorsPerCylinder;

    if (Get32(entry, kPeTotalSectors) != size) f |= StatusDamaged | PartTotalMismatch;
    if (!(options & kValidateNoRelativeTest) && Get32(entry, kPeRelativeSectors) != relative)
        f |= StatusDamaged | PartRelativeMismatch;

    const int16_t perTrack = S16(p->SectorsPerTrack);
    const int16_t lastHead = S16(p->Heads - 1u);
    const int16_t maxCylinder = S16(p->MaxCylinder);

    if (start.sector != 1) f |= StatusDamaged | PartStartSectorNotOne;
    if (start.sector == 0) f |= StatusDamaged | PartStartSectorZero;
    if (perTrack < S16(start.sector)) f |= StatusDamaged | PartStartSectorPastTrack;
    if (S16(startHead) > lastHead) f |= StatusDamaged | PartStartHeadPastHeads;
    if (maxCylinder < S16(start.cylinder)) f |= StatusDamaged | PartStartCylinderPastDisk;

    if (S16(end.sector) != perTrack) f |= StatusDamaged | PartEndNotTrackEnd;
    if (end.sector == 0) f |= StatusDamaged | PartEndSectorZero;
    if (perTrack < S16(end.sector)) f |= StatusDamaged | PartEndSectorPastTrack;
    if (S16(endHead) > lastHead) f |= StatusDamaged | PartEndHeadPastHeads;
    if (maxCylinder < S16(end.cylinder)) f |= StatusDamaged | PartEndCylinderPastDisk;
    return f;
}

}  // namespace

StatusWord ValidatePartitionTable(const PhysicalDrive* p, const uint8_t* sector, uint32_t options) {
    StatusWord findings = 0;
    unsigned empty = 1;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* entry = PartEntry(sector, i);
        if (IsEmptyEntry(entry)) {
            ++empty;
            continue;
        }
        findings |= EntryFindings(p, entry, options);
    }
    if (empty == kPartEntryCount + 1) findings |= StatusDamaged;
    return findings;
}

uint32_t AbsoluteStart(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder) {
    return uint32_t(cylinder) * p->SectorsPerCylinder + uint32_t(head) * p->SectorsPerTrack + sector - 1u;
}

uint32_t AbsoluteEnd(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder) {
    return uint32_t(cylinder) * p->SectorsPerCylinder + uint32_t(head) * p->SectorsPerTrack + sector;
}
