// Partition-relative sector numbers of a logical drive: the entry that
// places the drive, the mapping to CHS, reads, writes and probe drives.
#include "core/app_record.h"
#include "core/chs.h"
#include "core/examination_gaps.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"

namespace {

// Translates sector numbers, relative to a partition or absolute on a disk, into CHS requests and
// passes them to BiosDiskCall. For a logical drive, the first DOS data entry of its working
// partition sector supplies the start, and the disk's geometry does the rest. Reads and writes
// share one path that refuses unaddressable positions before the BIOS is called. A probe drive
// carries a made-up entry, so the same path can reach any CHS start.
bool IsKind(uint8_t id, int kind) {
    return ((kind & kEntryData) && IsDosDataId(id)) || ((kind & kEntryExtended) && IsExtendedId(id)) ||
           ((kind & kEntryDiagnostic) && id == kIdDiagnostic);
}

// Division by a divisor that changes seldom (a drive's geometry): a
// multiplication by its 64-bit reciprocal, rounded up, which gives the exact
// quotient of every 32-bit number.
class Divider {
public:
    // The initial divisor 1 has no 64-bit reciprocal (it would be 2^64), so Quotient handles it
    // apart. Zero must be kept out by the caller.
    void Set(uint32_t d) {
        if (d == d_) return;
        d_ = d;
        m_ = d > 1 ? ~uint64_t(0) / d + 1 : 0;
    }
    uint32_t Quotient(uint32_t n) const {
        return d_ == 1 ? n : static_cast<uint32_t>((static_cast<unsigned __int128>(m_) * n) >> 64);
    }

private:
    uint32_t d_ = 1;
    uint64_t m_ = 0;
};

// Shared by all mappings and kept between calls, so runs on one drive skip the division.
// MapRequest sets both before using them; calls must not overlap.
Divider cylinderDivider, trackDivider;

// The one-carry mapping of a partition-relative sector to CHS from the
// entry's CHS start, into the caller's request (a request built in place
// reaches the BIOS call without being packed and unpacked).
void MapChs(const LogicalDrive* drive, uint32_t sector, DiskRequest& request) {
    const uint8_t* entry = DriveEntry(drive);
    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    const uint32_t head0 = Get8(entry, kPeStartHead);

    const uint32_t heads = drive->Physical.Heads;
    const uint32_t perTrack = drive->Physical.SectorsPerTrack;
    uint32_t perCylinder = drive->Physical.SectorsPerCylinder;
    if (perCylinder == 0) perCylinder = heads * perTrack;
    if (heads == 0 || perTrack == 0 || perCylinder == 0) return;  // sector 0: never valid

    cylinderDivider.Set(perCylinder);
    trackDivider.Set(perTrack);
    uint32_t q = cylinderDivider.Quotient(sector);
    const uint32_t r = sector - q * perCylinder;
    uint32_t h = trackDivider.Quotient(r);
    uint32_t s = start.sector + (r - h * perTrack);
    if (s > perTrack) {
        s -= perTrack;
        h += 1;
    }
    uint32_t head = head0 + h;
    if (head >= heads) {
        head -= heads;
        q += 1;
    }
    const uint32_t cylinder = start.cylinder + q;
    request.cylinder = static_cast<uint16_t>(cylinder > 0xFFFF ? 0xFFFF : cylinder);
    request.sector = static_cast<uint16_t>(s);
    request.head = static_cast<uint16_t>(head);
}

// The CHS mapping; with the INT 13h extensions, sectors past the CHS reach
// (or a drive placed past it) by number instead.
void MapRequest(const LogicalDrive* drive, uint32_t sector, uint8_t count, DiskRequest& request) {
    const PhysicalDrive& p = drive->Physical;
    request = DiskRequest{static_cast<uint8_t>(p.BiosDrive), count, 0, 0, 0, false, 0};
    uint64_t first = 0;
    if (p.TotalSectors != 0 && DriveFirstSector(drive, &first) && first + sector + count > CylinderReach(&p)) {
        request.byNumber = true;
        request.lba = first + sector;
        return;
    }
    MapChs(drive, sector, request);
}

// A read that failed, as the examination watching it notes it: past the
// cylinders the disk's geometry addresses, or a sector that did not read.
void NoteFailedRead(uint16_t function, const PhysicalDrive& p, const DiskRequest& request) {
    if (function != kBiosRead) return;
    const bool past = !request.byNumber && (request.cylinder > p.MaxCylinder || request.cylinder > kMaxChsCylinder);
    NoteExaminationGap(past ? kGapPastReach : kGapUnreadable);
}

// Reads or writes through the mapping; a sector the BIOS cannot address
// (past cylinder 1023 without the extensions) fails instead of wrapping onto
// another cylinder.
int TransferSectors(uint16_t function, LogicalDrive* drive, uint32_t sector, uint8_t count, void* buffer) {
    if (!drive) return -1;
    DiskRequest request;
    MapRequest(drive, sector, count, request);
    const bool addressable = request.byNumber || (request.sector != 0 && request.cylinder <= kMaxChsCylinder);
    if (!addressable || BiosDiskCall(function, &request, buffer) != 0) {
        NoteFailedRead(function, drive->Physical, request);
        return -1;
    }
    return 0;
}

}  // namespace

const uint8_t* DriveEntry(const LogicalDrive* drive) {
    const int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    return PartEntry(drive->PartitionSector, e < 0 ? 0u : static_cast<unsigned>(e));
}

// `kind` is a bit mask, so kinds can be combined; the first matching entry in table order wins,
// and -1 means none.
int FindPartitionEntry(const uint8_t* partitionSector, int kind) {
    if (!partitionSector) return -1;
    for (unsigned i = 0; i < kPartEntryCount; ++i)
        if (IsKind(Get8(PartEntry(partitionSector, i), kPeSystemId), kind)) return static_cast<int>(i);
    return -1;
}

// Does no range check: the caller must look for sector 0 or a cylinder above 1023.
DiskRequest MapLogicalSector(const LogicalDrive* drive, uint32_t sector, uint8_t count) {
    DiskRequest request;
    MapRequest(drive, sector, count, request);
    return request;
}

uint64_t CylinderReach(const PhysicalDrive* p) {
    if (!p) return 0;
    const uint64_t cylinders = uint64_t(p->MaxCylinder < kMaxChsCylinder ? p->MaxCylinder : kMaxChsCylinder) + 1;
    // As the mapping takes it: the product where the record leaves it 0.
    const uint32_t perCylinder =
        p->SectorsPerCylinder ? p->SectorsPerCylinder : uint32_t(p->Heads) * p->SectorsPerTrack;
    return cylinders * perCylinder;
}

uint64_t DiskReach(const PhysicalDrive* p) {
    if (!p) return 0;
    return p->TotalSectors != 0 ? p->TotalSectors : CylinderReach(p);
}

bool AbsoluteRequest(const PhysicalDrive* p, uint64_t lba, uint8_t count, DiskRequest* request) {
    *request = DiskRequest{};
    if (!p || p->SectorsPerTrack == 0 || p->SectorsPerCylinder == 0) return false;
    request->drive = static_cast<uint8_t>(p->BiosDrive & 0xFF);
    request->count = count;
    const uint64_t cylinder = lba / p->SectorsPerCylinder;
    if (cylinder <= p->MaxCylinder && cylinder <= kMaxChsCylinder && lba + count <= CylinderReach(p)) {
        const ChsAddress at = LbaToChs(lba, p->SectorsPerCylinder / p->SectorsPerTrack, p->SectorsPerTrack);
        request->cylinder = static_cast<uint16_t>(cylinder);
        request->head = static_cast<uint16_t>(at.head);
        request->sector = static_cast<uint16_t>(at.sector);
        return true;
    }
    // Past the CHS reach only the extensions reach (a sector past the disk's
    // end is then one that does not read).
    if (p->TotalSectors == 0) return false;
    request->byNumber = true;
    request->lba = lba;
    return true;
}

uint64_t RequestSector(const PhysicalDrive* p, const DiskRequest& request) {
    if (request.byNumber) return request.lba;
    const uint64_t sector = request.sector > 0 ? request.sector : 1u;
    return ChsToLba(request.cylinder, request.head, sector, p->Heads, p->SectorsPerTrack);
}

bool DriveFirstSector(const LogicalDrive* drive, uint64_t* first) {
    *first = 0;
    if (!drive) return false;
    const PhysicalDrive& p = drive->Physical;
    const uint8_t* entry = DriveEntry(drive);
    const CylSec start = SplitCylSec(Get16(entry, kPeStartCylSec));
    const uint32_t head = Get8(entry, kPeStartHead);
    // A partition past the CHS reach: its start field holds cylinder 1023,
    // and its relative field (from the partition sector) places it.
    const uint64_t byRelative = uint64_t(p.ChainSector) + Get32(entry, kPeRelativeSectors);
    if (p.TotalSectors != 0 && start.cylinder == kMaxChsCylinder && byRelative >= CylinderReach(&p)) {
        *first = byRelative;
        return true;
    }
    const uint32_t heads = p.Heads, perTrack = p.SectorsPerTrack;
    if (heads == 0 || perTrack == 0 || start.sector == 0 || start.sector > perTrack || head >= heads) return false;
    *first = ChsToLba(start.cylinder, head, start.sector, heads, perTrack);
    return true;
}

int ReadDiskSectors(const PhysicalDrive* p, uint64_t lba, uint8_t count, void* buffer) {
    DiskRequest request;
    if (!AbsoluteRequest(p, lba, count, &request)) {
        NoteExaminationGap(kGapPastReach);
        return -1;
    }
    if (BiosDiskCall(kBiosRead, &request, buffer) == 0) return 0;
    NoteFailedRead(kBiosRead, *p, request);
    return -1;
}

int ReadSectors(LogicalDrive* drive, uint32_t sector, uint8_t count, void* buffer) {
    return TransferSectors(kBiosRead, drive, sector, count, buffer);
}

int WriteSectors(LogicalDrive* drive, uint32_t sector, uint8_t count, void* buffer) {
    return TransferSectors(kBiosWrite, drive, sector, count, buffer);
}

LogicalDrive* MakeProbeDrive(const PhysicalDrive* physical, const DiskRequest* request) {
    LogicalDrive* drive = nullptr;
    if (AllocGroup({Slot(drive, sizeof(LogicalDrive))}) != 0) return nullptr;
    if (physical) drive->Physical = *physical;
    if (request) {
        uint8_t* entry = PartEntry(drive->PartitionSector, 0);
        Put8(entry, kPeStartHead, static_cast<uint8_t>(request->head));
        Put16(entry, kPeStartCylSec, PackCylSec(request->cylinder, request->sector));
        // A data id makes FindPartitionEntry pick this entry, so relative sector 0 is the
        // request's own CHS. The entry's length stays 0, so AreaInsideVolume refuses every area of
        // a probe drive.
        Put8(entry, kPeSystemId, kIdFat12);
    }
    return drive;
}
