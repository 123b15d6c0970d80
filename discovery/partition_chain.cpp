// The walk of one disk's chain of partition sectors: the master boot record
// and the extended partition sectors behind it, one LogicalDrive each; or,
// where sector 0 is a volume's boot sector and no table, that one volume.
#include <algorithm>
#include <cstring>

#include "bootsector/fs_type.h"
#include "bootsector/sector_size.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "disk/volume_place.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "partition/partition_mend.h"
#include "partition/partition_rebuild.h"
#include "partition/partition_validate.h"
#include "partition/volume_without_table.h"

namespace {

constexpr int16_t kMsgTableWithoutVolume = 49;
constexpr int16_t kMsgGptDisk = 53;
constexpr int16_t kMsgTableLeftAsItIs = 54;
// A FAT volume lies past the end of the chain, where no entry reaches it.
constexpr int16_t kMsgUnreachedVolume = 90;
constexpr int16_t kMsgOtherSystemsDisk = 55;

bool HoldsEntryOf(const uint8_t* sector, uint8_t id) {
    for (unsigned i = 0; i < kPartEntryCount; ++i)
        if (Get8(PartEntry(sector, i), kPeSystemId) == id) return true;
    return false;
}

// Entries in use, none of them of a partition tov repairs.
bool HoldsOnlyOtherSystems(const uint8_t* sector) {
    bool used = false;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t id = Get8(PartEntry(sector, i), kPeSystemId);
        if (id == 0) continue;
        if (IsDosId(id)) return false;
        used = true;
    }
    return used;
}

void SayLeftAlone(int16_t number, const PhysicalDrive* p) {
    ProcessGeneralMessages(number, MsgWait, nullptr, {ArgInt(static_cast<int>(p->DriveIndex) + 1)});
}

// True when a FAT boot sector of a volume the entry holds lies where the
// table's DOS partition starts.
bool DriveStartsOnVolume(const PhysicalDrive* p, const uint8_t* table) {
    const int own = FindPartitionEntry(table, kEntryData);
    if (own < 0) return false;
    const uint8_t* e = PartEntry(table, unsigned(own));
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return false;
    const bool found =
        ReadDiskSectors(p, EntryFirstSector(p, e), 1, bs) == 0 && HoldsFatVolume(bs, Get32(e, kPeTotalSectors));
    FreeGroup({bs});
    return found;
}

// A table rebuilt without finding the drive's boot sector where it places
// the drive is kept only when the operator says so: written, it would put
// the drive over whatever lies there.
bool KeepRebuiltTable(const PhysicalDrive* p, const uint8_t* table, StatusWord* status) {
    if (DriveStartsOnVolume(p, table)) return true;
    *status |= PartRebuiltWithoutVolume;
    const int own = FindPartitionEntry(table, kEntryData);
    const uint64_t start = own < 0 ? 0 : EntryFirstSector(p, PartEntry(table, unsigned(own)));
    const MsgArgs args = {ArgInt(static_cast<int>(p->DriveIndex) + 1), ArgLong(static_cast<int64_t>(start))};
    return ProcessGeneralMessages(kMsgTableWithoutVolume, MsgAsk, YesSpotList(kMsgTableWithoutVolume), args) == 0;
}

// What START does with a damaged table: mend it in place when anything in it
// is sound, else the designed rebuild, which lays its partitions out from a
// partition sector at head 0, sector 1 of its cylinder. False when the
// drive must be left alone.
bool RepairTable(const PhysicalDrive* p, uint8_t* buffer, const uint8_t* asFound, StatusWord* status,
                 uint32_t sectorLba) {
    const MendOutcome m = MendPartitionTable(p, buffer, sectorLba);
    if (!m.somethingKept) {
        if (p->SectorsPerCylinder == 0 || sectorLba % p->SectorsPerCylinder != 0) return false;
        RebuildPartitionTable(p, buffer, static_cast<uint16_t>(sectorLba / p->SectorsPerCylinder));
        *status = (*status & ~StatusDamaged) | StatusRepairPending;
        return KeepRebuiltTable(p, buffer, status);
    }
    if (m.lostDrivePlaced) *status |= PartPrimaryEntryEmpty;
    if (std::memcmp(buffer, asFound, kSectorSize) != 0)
        *status = (*status & ~StatusDamaged) | StatusRepairPending;
    else
        *status &= ~StatusDamaged;  // nothing in it that tov can set right
    return m.ownEntryPlaced;
}

// The next partition sector of the chain behind an extended entry: for a
// sound entry the sector its relative field names (the one its CHS start
// names too, within the CHS reach); otherwise head 0, sector 1 of the
// cylinder its CHS start names, where DOS puts it.
uint32_t NextChainSector(const PhysicalDrive* p, const uint8_t* entry) {
    if (EntryInUse(entry) && !(ValidatePartitionEntry(p, entry, 0) & StatusDamaged)) {
        const uint64_t first = EntryFirstSector(p, entry);
        return first > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(first);
    }
    return SplitCylSec(Get16(entry, kPeStartCylSec)).cylinder * p->SectorsPerCylinder;
}

// The bytes a volume found on the disk may span (no bound past the BIOS's
// cylinder limit).
uint64_t FoundVolumeBytes(const PhysicalDrive* p) {
    const uint64_t reach = FoundVolumeReach(p);
    return reach == UINT64_MAX ? UINT64_MAX : reach * kSectorSize;
}

// The boot sector of a volume of other sector size that explains sector 0
// of the disk, into `bootSector` (512 bytes): sector 0 itself, with a jump
// and the 55 AA signature, fitting the disk (a volume without a table); or,
// for a data entry whose start in 512-byte units holds no boot sector, the
// sector at that start taken in the units of the volume found there,
// fitting the entry's size in those units (a table that counts in them).
// False for a disk of 512-byte sectors. Reads the disk.
bool FindDiskOfOtherSectorSize(const PhysicalDrive* p, const uint8_t* sector0, uint8_t* bootSector) {
    const bool jump = sector0[kBsJump] == kJumpShort || sector0[kBsJump] == kJumpNear;
    if (jump && Get16(sector0, kBsSignature) == kBsSignatureWord &&
        OtherSectorSize(sector0, FoundVolumeBytes(p)) != 0) {
        std::memcpy(bootSector, sector0, kSectorSize);
        return true;
    }
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* entry = PartEntry(sector0, i);
        const uint64_t start = Get32(entry, kPeRelativeSectors), size = Get32(entry, kPeTotalSectors);
        if (!EntryInUse(entry) || IsExtendedId(Get8(entry, kPeSystemId)) || start == 0 || size == 0) continue;
        if (ReadDiskSectors(p, start, 1, bootSector) == 0 && BpbFamily(bootSector) != 0) continue;
        for (const uint32_t bytes : kOtherSectorSizes) {
            const uint32_t units = bytes / kSectorSize;
            if (ReadDiskSectors(p, start * units, 1, bootSector) == 0 &&
                OtherSectorSize(bootSector, size * bytes) == bytes)
                return true;
        }
    }
    return false;
}

// A disk that does not count in 512-byte sectors, found from sector 0
// before its table is judged (so that neither such a volume nor such a
// table is taken for a damaged table): listed as one drive left exactly as
// it is, with the boot sector found for its message and the report, and
// its chain not followed. True when the walk of the disk ends here.
bool ListDiskOfOtherSectorSize(AppRecord* app, const PhysicalDrive* p, const uint8_t* sector0) {
    LogicalDrive* d = nullptr;
    // Without a record the chain cannot go on.
    if (AllocGroup({Slot(d, sizeof(LogicalDrive))}) == -1) return true;
    if (!FindDiskOfOtherSectorSize(p, sector0, d->BootArea)) {
        FreeGroup({d});
        return false;
    }
    std::memcpy(d->BootAreaAsFound, d->BootArea, kBootAreaSize);
    std::memcpy(d->PartitionSectorAsFound, sector0, kSectorSize);
    std::memcpy(d->PartitionSector, sector0, kSectorSize);
    d->PartitionStatus = PartLeftAlone;
    d->BootStatus = BootOtherSectorSize;
    d->Physical = *p;
    if (ListAppend(&app->logicalDrives, d) == -1) FreeGroup({d});
    return true;
}

// The word of a sector just read: the table's findings, or for a volume at
// sector 0 without a table the mark that no table rule applies (left alone
// when its boot sector places no volume on the disk).
StatusWord SectorStatus(const PhysicalDrive* p, const uint8_t* sector, uint32_t lba) {
    if (lba == 0) {
        switch (ClassifySectorZero(p, sector)) {
            case SectorZeroKind::Volume: return PartNoTable;
            case SectorZeroKind::NotPlaced: return PartNoTable | PartLeftAlone;
            case SectorZeroKind::Table: break;
        }
    }
    return ValidatePartitionTable(p, sector, 0);
}

// The link of drive `d`'s partition sector (entry `link`) names a sector the
// walk has read already: the walk ends there, and the link is cut in memory so
// that STEP 3 writes a chain that ends. The master boot record's extended
// entry and a table left as it is keep their bytes: the loop is named only.
void CutLoopingLink(LogicalDrive* d, unsigned link, uint32_t sectorLba) {
    d->PartitionStatus |= PartChainLoops;
    if (sectorLba == 0 || (d->PartitionStatus & PartLeftAlone)) return;
    std::memset(PartEntry(d->PartitionSector, link), 0, kPartEntrySize);
    d->PartitionStatus = (d->PartitionStatus & ~StatusDamaged) | StatusRepairPending;
}

// True when an entry of a partition sector of disk `p` read so far starts at
// `lba`, as a data partition.
bool EntryStartsAt(const AppRecord* app, const PhysicalDrive* p, uint64_t lba) {
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        if (d->Physical.BiosDrive != p->BiosDrive) continue;
        PhysicalDrive at = *p;
        at.ChainSector = PartitionSectorLba(d);
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(d->PartitionSectorAsFound, i);
            if (EntryInUse(e) && !IsExtendedId(Get8(e, kPeSystemId)) && EntryFirstSector(&at, e) == lba) return true;
        }
    }
    return false;
}

// The chain ended at drive `d`'s partition sector without a drive there
// (zeroed, garbled or left as it is): a FAT volume where the next logical
// drive would lie (the sector itself, the one after it, one track or 1 MB
// on) that no entry reaches is a finding, whatever can be mended. Four reads.
void LookPastChainEnd(const AppRecord* app, const PhysicalDrive* p, LogicalDrive* d) {
    const uint32_t lba = PartitionSectorLba(d);
    if (lba == 0 || FindPartitionEntry(d->PartitionSector, kEntryData) >= 0 && !(d->PartitionStatus & PartLeftAlone))
        return;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return;
    const uint64_t reach = FoundVolumeReach(p);
    const uint64_t places[] = {lba, uint64_t(lba) + 1, uint64_t(lba) + p->SectorsPerTrack, uint64_t(lba) + 2048};
    for (const uint64_t at : places) {
        if (at >= reach || ReadDiskSectors(p, at, 1, bs) != 0 || !HoldsFatVolume(bs, reach - at)) continue;
        if (EntryStartsAt(app, p, at)) break;
        d->PartitionStatus |= PartUnreachedVolume;
        ProcessGeneralMessages(kMsgUnreachedVolume, MsgWait, nullptr,
                               {ArgInt(static_cast<int>(p->DriveIndex) + 1), ArgLong(static_cast<int64_t>(at))});
        break;
    }
    FreeGroup({bs});
}

}  // namespace

uint32_t CreateLogicalDrive(AppRecord* app, const PhysicalDrive* p, uint8_t* buffer, StatusWord status,
                            uint16_t* entryIndex, uint32_t sectorLba) {
    LogicalDrive* d = nullptr;
    if (AllocGroup({Slot(d, sizeof(LogicalDrive))}) == -1) {
        // Without a record the chain cannot go on: end it here.
        *entryIndex = 0;
        std::memset(buffer, 0, kSectorSize);
        return 0;
    }
    std::memcpy(d->PartitionSectorAsFound, buffer, kSectorSize);
    const bool readable = !(status & PartUnreadable);
    // A logical drive's entry with an extended id is no link into its volume.
    if (readable && !(status & (PartNoTable | PartLeftAlone)) && GiveLogicalEntryItsId(p, buffer, sectorLba))
        status = ValidatePartitionTable(p, buffer, 0) | PartLogicalEntryExtendedId | StatusRepairPending;

    // A GPT disk and a disk of other systems only are listed, never changed.
    bool examine = true;
    bool mayHoldFat = false;  // left alone where a FAT drive may lie
    if (status & PartNoTable) {
        // A volume made straight on the disk: its boot sector is sector 0.
        if (status & PartLeftAlone) {
            SayLeftAlone(kMsgTableLeftAsItIs, p);
            examine = false;
            mayHoldFat = true;
        } else {
            PlaceVolumeWithoutTable(p, d->PartitionSectorAsFound, buffer);
        }
    } else if (readable && sectorLba == 0 && HoldsEntryOf(buffer, kIdGptProtective)) {
        SayLeftAlone(kMsgGptDisk, p);
        examine = false;
        mayHoldFat = true;
    } else if (readable && sectorLba == 0 && HoldsOnlyOtherSystems(buffer)) {
        SayLeftAlone(kMsgOtherSystemsDisk, p);
        examine = false;
    } else if (status & StatusDamaged) {
        if (!RepairTable(p, buffer, d->PartitionSectorAsFound, &status, sectorLba)) {
            SayLeftAlone(kMsgTableLeftAsItIs, p);
            examine = false;
            mayHoldFat = true;
        }
    } else if (readable && sectorLba == 0 && PlaceLostPrimaryDrive(p, buffer)) {
        status |= PartPrimaryEntryEmpty | StatusRepairPending;
    }
    // A partition sector without a DOS data partition describes no drive to
    // examine (an unreadable sector, a table of an extended partition only);
    // a drive that starts past what the BIOS reaches (past the CHS reach
    // without the INT 13h extensions) cannot be read.
    const int own = FindPartitionEntry(buffer, kEntryData);
    if (own < 0) {
        examine = false;
    } else if (examine && EntryFirstSector(p, PartEntry(buffer, unsigned(own))) >= DiskReach(p)) {
        SayLeftAlone(kMsgTableLeftAsItIs, p);
        examine = false;
        mayHoldFat = true;
    } else if (examine && p->TotalSectors == 0 && p->MaxCylinder < kMaxChsCylinder) {
        const uint8_t* e = PartEntry(buffer, unsigned(own));
        if (EntryFirstSector(p, e) + Get32(e, kPeTotalSectors) > ChsReach(p)) status |= PartEndsPastReach;
    }
    // Nothing is pending for a drive left alone: its sector stays as found.
    if (!examine) {
        std::memcpy(buffer, d->PartitionSectorAsFound, kSectorSize);
        status = (status & ~(StatusDamaged | StatusRepairPending)) | PartLeftAlone;
        if (mayHoldFat) status |= PartNotExamined;
    }

    d->PartitionStatus = status;
    d->Physical = *p;
    std::memcpy(d->PartitionSector, buffer, kSectorSize);
    if (ListAppend(&app->logicalDrives, d) == -1) FreeGroup({d});

    const int e = FindPartitionEntry(buffer, kEntryExtended);
    *entryIndex = static_cast<uint16_t>(e < 0 ? 0 : e);
    if (!readable) return 0;
    return NextChainSector(p, PartEntry(buffer, *entryIndex));
}

// Walks the chain of disk `p`: at most the master boot record and 25
// extended partition sectors.
void WalkPartitionChain(AppRecord* app, PhysicalDrive* p) {
    p->ExtStartSector = 0;
    p->ChainSector = 0;
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, kSectorSize)}) == -1) return;

    uint32_t read[kMaxChainSectors];  // the partition sectors walked so far
    uint32_t lba = 0;
    for (int n = 0; n < kMaxChainSectors; ++n) {
        read[n] = lba;
        std::memset(buffer, 0, kSectorSize);
        StatusWord status = 0;
        p->ChainSector = lba;
        if (ReadPartitionSectorAt(p, buffer, &status, lba) == 0) {
            if (n == 0 && ListDiskOfOtherSectorSize(app, p, buffer)) break;
            status = SectorStatus(p, buffer, lba);
        }

        uint16_t e = 0;
        const uint32_t next = CreateLogicalDrive(app, p, buffer, status, &e, lba);
        if (n == 0) p->ExtStartSector = next;
        if (status & PartNoTable) break;

        if (!IsExtendedId(Get8(PartEntry(buffer, e), kPeSystemId))) break;
        if (lba == 0 && HoldsEntryOf(buffer, kIdGptProtective)) break;
        if (std::find(read, read + n + 1, next) != read + n + 1) {
            ListNode* last = ListLast(app->logicalDrives);
            auto* d = last ? Payload<LogicalDrive>(last) : nullptr;
            if (d && d->Physical.BiosDrive == p->BiosDrive && PartitionSectorLba(d) == lba) CutLoopingLink(d, e, lba);
            break;
        }
        lba = next;
    }
    FreeGroup({buffer});
    ListNode* last = ListLast(app->logicalDrives);
    if (last && Payload<LogicalDrive>(last)->Physical.BiosDrive == p->BiosDrive)
        LookPastChainEnd(app, p, Payload<LogicalDrive>(last));
}
