// Rebuild of a damaged partition sector in memory: a DOS partition in entry
// 0, an extended partition over the rest of the disk in entry 1, a
// diagnostic partition at the start of the disk in entry 2, laid out from
// the geometry and from what is still found on the disk, with the operator
// deciding where the evidence is not conclusive.
#include "partition/partition_rebuild.h"

#include <array>
#include <cstring>

#include "bootsector/boot_validate.h"
#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "memory/alloc.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/mbr_code.h"
#include "partition/partition_mend.h"
#include "partition/partition_sector.h"
#include "partition/partition_validate.h"
#include "ui/screen.h"

namespace {



bool Yes(int16_t number, const HotSpot* spots, MsgArgs args = {}) {
    return ProcessGeneralMessages(number, MsgAsk, spots, args) == 0;
}


// The DOS boot sector search covers the first cylinders of the disk.
constexpr uint16_t kScanCylinders = 20;
constexpr uint32_t kSectorsPerMb = 2048;
constexpr uint32_t kMbPlaces = 32;  // the 1 MB boundaries the search reads
constexpr uint32_t kFat16Below = 0x100000;  // the id rule reads the disk from this size on

constexpr char kLabelFat12[] = "FAT12";

struct Chs {
    uint16_t cylinder, head, sector;
};

void PutEntry(uint8_t* buffer, unsigned index, Chs start, Chs end, uint8_t id, uint32_t relative,
              uint32_t total) {
    uint8_t* e = PartEntry(buffer, index);
    Put8(e, kPeStartHead, static_cast<uint8_t>(start.head));
    Put16(e, kPeStartCylSec, PackCylSec(start.cylinder, start.sector));
    Put8(e, kPeSystemId, id);
    Put8(e, kPeEndHead, static_cast<uint8_t>(end.head));
    Put16(e, kPeEndCylSec, PackCylSec(end.cylinder, end.sector));
    Put32(e, kPeRelativeSectors, relative);
    Put32(e, kPeTotalSectors, total);
}

uint16_t LastHead(const PhysicalDrive* p) { return static_cast<uint16_t>(p->Heads - 1u); }

// Where the DOS partition of a rebuilt table starts: at (s, h, sector),
// `relative` sectors after its partition sector. When a FAT volume was found
// there, its size and family bound the end and choose the id.
struct DosStart {
    uint16_t cylinder, head, sector;
    uint32_t relative;
    uint32_t volumeSectors = 0;
    int fat32 = -1;  // -1: not known from a found boot sector
};

// Entry 0 runs from its start to the last cylinder or, when the operator
// says it ends earlier, to the cylinder before a partition sector found on
// the way (never inside a volume found at its start); the rest of the disk
// then becomes an extended partition. A volume found at its start that ends
// past that cylinder (in the part of a last cylinder the BIOS leaves out)
// keeps its own size.
void BuildDosEnd(const PhysicalDrive* p, uint8_t* buffer, const DosStart& st) {
    const uint16_t H = LastHead(p), S = p->SectorsPerTrack, M = p->MaxCylinder;
    const uint16_t s = st.cylinder, h = st.head;
    const uint32_t first = AbsoluteStart(p, h, st.sector, s);
    uint16_t E = M, f = M;
    if (!Yes(kMsgReachesLastCylinder, YesSpotList(kMsgReachesLastCylinder))) {
        uint32_t from = uint32_t(s) + 1u;
        if (st.volumeSectors && p->SectorsPerCylinder) {
            const uint32_t afterVolume = (first + st.volumeSectors - 1u) / p->SectorsPerCylinder + 1u;
            if (afterVolume > from) from = afterVolume;
        }
        f = from >= M ? M : SearchPartitionEnd(p, static_cast<uint16_t>(from));
        E = f != M ? static_cast<uint16_t>(f - 1) : M;
        // No partition sector after a volume found at the start: the entry
        // ends with the volume's last cylinder, as its own boot sector says,
        // rather than lie over whatever follows (the logical drives of a lost
        // extended partition, another system).
        if (f == M && st.volumeSectors && p->SectorsPerCylinder) {
            const uint64_t lastCylinder = (uint64_t(first) + st.volumeSectors - 1u) / p->SectorsPerCylinder;
            if (lastCylinder < E) E = static_cast<uint16_t>(lastCylinder);
        }
    }
    uint32_t total = AbsoluteEnd(p, H, S, E) - first;
    const bool volumeBeyond = f == M && st.volumeSectors > total;
    if (volumeBeyond) total = st.volumeSectors;
    uint8_t id = 0;
    // A FAT32 volume found there keeps a FAT32 id whatever the entry's size.
    if (st.fat32 == 1)
        id = kIdFat32;
    else if (st.fat32 < 0 || total < kFat16Below)
        id = static_cast<uint8_t>(ChoosePartitionSystemId(p, h, s, total));
    else
        id = kIdFat16;
    PutEntry(buffer, 0, {s, h, st.sector}, {E, H, S}, id, st.relative, total);
    if (volumeBeyond) PutChsField(p, PartEntry(buffer, 0), true, uint64_t(first) + total - 1u);
    if (f != M) {
        const uint32_t extRelative = AbsoluteStart(p, 0, 1, f);
        PutEntry(buffer, 1, {f, 0, 1}, {M, H, S}, kIdExtended, extRelative, AbsoluteEnd(p, H, S, M) - extRelative);
    }
}

void BuildDosEnd(const PhysicalDrive* p, uint8_t* buffer, uint16_t s, uint16_t h, uint32_t relative) {
    BuildDosEnd(p, buffer, DosStart{s, h, 1, relative});
}

// The DOS partition starts one track into cylinder c.
void BuildPlain(const PhysicalDrive* p, uint8_t* buffer, uint16_t c) {
    BuildDosEnd(p, buffer, c, 1, p->SectorsPerTrack);
}

bool IsDiagBootSector(const PhysicalDrive* p, const uint8_t* bs) {
    return BootSectorFindings(p, bs) == 0 && BytesEqual(bs, kBs16FsType, kLabelFat12, kBsFsTypeCompared);
}

// Where a partition may start behind its partition sector at cylinder c,
// in the order they are read: one track in, as DOS places it, then every
// 1 MB boundary of the first kMbPlaces MB, as later tools align it. At most
// 1 + kMbPlaces places, so as many one-sector reads.
std::array<uint32_t, 1 + kMbPlaces> VolumePlaces(const PhysicalDrive* p, uint16_t c) {
    std::array<uint32_t, 1 + kMbPlaces> places{};
    const uint32_t base = uint32_t(c) * p->SectorsPerCylinder;
    places[0] = base + p->SectorsPerTrack;
    for (uint32_t m = 1; m <= kMbPlaces; ++m) places[m] = base + m * kSectorsPerMb;
    return places;
}

// A FAT volume, told by its own BPB, at one of the places a partition
// starts behind its partition sector gives the plain layout from there.
int BuildFromFoundVolume(const PhysicalDrive* p, uint8_t* buffer, uint16_t c) {
    if (p->SectorsPerCylinder == 0 || p->SectorsPerTrack == 0) return -1;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return -1;
    const uint64_t reach = FoundVolumeReach(p);
    int built = -1;
    for (uint32_t lba : VolumePlaces(p, c)) {
        uint32_t volume = 0;
        if (lba >= ChsReach(p) || ReadDiskSectors(p, lba, 1, bs) != 0 || !HoldsFatVolume(bs, reach - lba, &volume))
            continue;
        // A FAT12 diagnostic partition one track in has its own layout.
        const uint32_t offset = lba - uint32_t(c) * p->SectorsPerCylinder;
        if (offset == p->SectorsPerTrack && IsDiagBootSector(p, bs)) continue;
        DosStart st{static_cast<uint16_t>(lba / p->SectorsPerCylinder),
                    static_cast<uint16_t>(lba % p->SectorsPerCylinder / p->SectorsPerTrack),
                    static_cast<uint16_t>(lba % p->SectorsPerTrack + 1), offset, volume};
        // A volume one track in is the one the partition id's own probe reads;
        // elsewhere the boot sector's FAT length tells the family.
        if (offset != p->SectorsPerTrack) st.fat32 = Get16(bs, kBsFatLength16) == 0 ? 1 : 0;
        BuildDosEnd(p, buffer, st);
        built = 0;
        break;
    }
    FreeGroup({bs});
    return built;
}

// Cylinders 0 to d - 1 are the diagnostic partition, the DOS partition
// starts on cylinder d. Callers keep 1 <= d <= M.
void BuildDiagnostic(const PhysicalDrive* p, uint8_t* buffer, uint16_t d) {
    const uint16_t H = LastHead(p), S = p->SectorsPerTrack;
    const uint32_t cylinders = uint32_t(d) * p->SectorsPerCylinder;
    PutEntry(buffer, 2, {0, 1, 1}, {static_cast<uint16_t>(d - 1), H, S}, kIdDiagnostic, S, cylinders - S);
    BuildDosEnd(p, buffer, d, 0, cylinders);
}

// A FAT12 diagnostic partition of T sectors starts at (c, 1, 1); the DOS
// partition follows on the next cylinder boundary. A partition too small to
// reach the end of the first cylinder still keeps that whole cylinder, so
// that the DOS partition never starts on the master boot record's track.
void BuildDiagnosticBootSector(const PhysicalDrive* p, uint8_t* buffer, uint16_t c, uint16_t e, uint32_t T) {
    const uint16_t H = LastHead(p), S = p->SectorsPerTrack;
    uint32_t relative = T + S;
    if (uint32_t(e) * p->SectorsPerCylinder > relative) relative = uint32_t(e) * p->SectorsPerCylinder;
    PutEntry(buffer, 2, {c, 1, 1}, {static_cast<uint16_t>(e - 1), H, S}, kIdDiagnostic, S, T);
    BuildDosEnd(p, buffer, e, 0, relative);
}

// The diagnostic layouts need at least one cylinder for the diagnostic
// partition and leave at least the last cylinder for DOS; outside that range
// the layout is declined.
bool DiagnosticFits(const PhysicalDrive* p, uint32_t d) { return d >= 1 && d <= p->MaxCylinder; }

// 0 when a layout was built from the disk or from the command-line size,
// -1 when the search gives up. Before the operator is asked it reads at most
// 1 + kMbPlaces + kScanCylinders - 1 + 1 sectors (53): the standard starts,
// the cylinder starts and the diagnostic boot sector.
int BuildFromSearch(const PhysicalDrive* p, uint8_t* buffer, uint16_t c) {
    if (BuildFromFoundVolume(p, buffer, c) == 0) return 0;

    // Cylinder 0 head 0 is the master boot record itself: a DOS partition
    // there could not coexist with a partition table, so the scan starts on
    // cylinder 1.
    const int k = ScanForDosBootSector(p, 1, kScanCylinders);
    if (k >= 0 && DiagnosticFits(p, uint32_t(k))) {
        BuildDiagnostic(p, buffer, static_cast<uint16_t>(k));
        return 0;
    }

    const uint32_t T = FindDiagBootSector(p);
    if (T != 0 && p->SectorsPerCylinder != 0) {
        uint32_t e = (T + p->SectorsPerTrack) / p->SectorsPerCylinder;
        if (e <= c) e = c + 1u;
        if (e <= p->MaxCylinder) {
            BuildDiagnosticBootSector(p, buffer, c, static_cast<uint16_t>(e), T);
            return 0;
        }
    }

    if (!Yes(kMsgUseDiagSize, YesSpotList(kMsgUseDiagSize))) return -1;
    if (p->SectorsPerCylinder == 0) return -1;
    // A size below one cylinder (the default 4 MB on a large disk) is raised
    // to one cylinder; a size that leaves no cylinder for DOS is declined.
    uint32_t d = uint32_t(diagPartitionMb) * kSectorsPerMb / p->SectorsPerCylinder;
    if (d == 0) d = 1;
    if (!DiagnosticFits(p, d)) return -1;
    BuildDiagnostic(p, buffer, static_cast<uint16_t>(d));
    return 0;
}

DiskRequest At(const PhysicalDrive* p, uint16_t cylinder, uint16_t head, uint16_t count) {
    DiskRequest r{};
    r.drive = static_cast<uint8_t>(p->BiosDrive & 0xFF);
    r.count = count;
    r.cylinder = cylinder;
    r.head = head;
    r.sector = 1;
    return r;
}

}  // namespace

uint32_t BootSectorFindings(const PhysicalDrive* p, const uint8_t* bs) {
    uint32_t f = 0;
    if (Get16(bs, kBsBytesPerSector) != kBsSectorBytes) f |= BootBadBytesPerSector;
    if (Get16(bs, kBsReservedSectors) != 1) f |= BootBadReserved;
    if (Get8(bs, kBsFatCount) != 2) f |= BootBadFatCount;
    if (Get8(bs, kBsMedia) != kBsMediaFixedDisk) f |= BootBadMedia;
    if (Get16(bs, kBsSectorsPerTrack) != p->SectorsPerTrack) f |= BootBadSectorsPerTrack;
    if (Get16(bs, kBsHeads) != p->Heads) f |= BootBadHeads;
    if (!(Get8(bs, kBs16DriveNumber) & 0x80)) f |= BootBadDriveNumber;
    if (Get8(bs, kBs16Signature) != kBsExtSignature) f |= BootBadExtSignature;
    if (!BytesEqual(bs, kBsTrailer, kBsTrailerBytes, kBsTrailerSize)) f |= BootBadTrailer;
    return f;
}

int ScanForDosBootSector(const PhysicalDrive* p, uint16_t from, uint16_t to) {
    uint8_t* area = nullptr;
    if (AllocGroup({Slot(area, kSectorSize)}) != 0) return -1;
    ProcessGeneralMessages(kMsgSearching, MsgKeep, nullptr);
    const uint64_t reach = FoundVolumeReach(p);
    int found = -1;
    for (uint16_t k = from; k < to; ++k) {
        const DiskRequest r = At(p, k, 0, 1);
        const uint64_t at = uint64_t(k) * p->SectorsPerCylinder;
        if (at < reach && BiosDiskCall(kBiosRead, &r, area) == 0 && HoldsFatVolume(area, reach - at)) {
            found = k;
            break;
        }
    }
    RemoveKeptBox(gApp);
    FreeGroup({area});
    return found;
}

uint32_t FindDiagBootSector(const PhysicalDrive* p) {
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return 0;
    uint32_t total = 0;
    const DiskRequest r = At(p, 0, 1, 1);
    if (BiosDiskCall(kBiosRead, &r, bs) == 0 && IsDiagBootSector(p, bs)) {
        total = BpbTotalSectors(bs);
    }
    FreeGroup({bs});
    return total;
}

uint16_t SearchPartitionEnd(const PhysicalDrive* p, uint16_t from) {
    const uint16_t M = p->MaxCylinder;
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return M;
    ProcessGeneralMessages(kMsgSearching, MsgKeep, nullptr);
    uint16_t k = from;
    uint32_t n = 0;
    for (; k < M; ++k, ++n) {
        StatusWord status = 0;
        if (ReadPartitionSector(p, sector, &status, k) != 0) continue;
        if (ValidatePartitionTable(p, sector, kValidateNoRelativeTest) != 0) continue;
        const uint32_t megabytes = n * p->SectorsPerCylinder / kSectorsPerMb;
        if (Yes(kMsgPartitionEndsHere, YesSpotList(kMsgPartitionEndsHere), {ArgInt(static_cast<int>(megabytes))})) break;
    }
    if (k > M) k = M;
    RemoveKeptBox(gApp);
    FreeGroup({sector});
    return k;
}

int RebuildPartitionTable(const PhysicalDrive* p, uint8_t* buffer, uint16_t cylinder) {
    std::memset(buffer, 0, kSectorSize);
    if (!Yes(kMsgSearchExisting, YesSpotList(kMsgSearchExisting))) {
        BuildPlain(p, buffer, cylinder);
    } else if (BuildFromSearch(p, buffer, cylinder) != 0) {
        ProcessGeneralMessages(kMsgNothingFound, MsgWait, nullptr);
        BuildPlain(p, buffer, cylinder);
    }

    buffer[kPartSignatureOffset] = 0x55;
    buffer[kPartSignatureOffset + 1] = 0xAA;
    uint8_t* first = PartEntry(buffer, 0);
    if (cylinder == 0 && p->DriveIndex == 0) {
        Put8(first, kPeBootIndicator, kBootActive);
        const auto code = MasterBootCode();
        std::memcpy(buffer, code.data(), code.size());
    } else {
        Put8(first, kPeBootIndicator, 0);
    }
    return 0;
}
