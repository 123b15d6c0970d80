// Follows one disk's partition sectors, from the master boot record through
// the extended partition sectors linked behind it, and makes a LogicalDrive
// of each; a disk whose sector 0 is a volume's boot sector, with no table,
// gives that volume as its one drive.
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
#include "messages/message_numbers.h"
#include "partition/logical_search.h"
#include "partition/mbr_code.h"
#include "partition/partition_mend.h"
#include "partition/partition_rebuild.h"
#include "partition/partition_validate.h"
#include "partition/volume_without_table.h"

namespace {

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

// What the walk of the disk in progress knows of its extended partition
// (START walks one disk at a time).
struct ChainContext {
    uint64_t extEnd = 0;     // one past the extended partition's last sector; 0 when not known
    uint32_t linkTotal = 0;  // the total of the sound link that named the sector being read
};
ChainContext gChain;

// What a mend from the search came to: nothing found to mend from, the
// table mended, or an overlap the operator declined (the table is then
// left as it is).
enum class SearchMend { NothingFound, Mended, Declined };

// Two volumes found overlapping: the table is mended only on the
// operator's word (the report and the fuzzers answer no).
bool OverlapAccepted(const PhysicalDrive* p, const LogicalSearch& s, StatusWord* status) {
    if (s.overlapping == 0) return true;
    *status |= PartLayoutsOverlap;
    const MsgArgs args = {ArgInt(static_cast<int>(p->DriveIndex) + 1), ArgLong(static_cast<int64_t>(s.overlapping))};
    if (ProcessGeneralMessages(kMsgOverlappingVolumes, MsgAsk, YesSpotList(kMsgOverlappingVolumes), args) == 0)
        return true;
    // Declined: what the search found stays unreached, and nothing of it is called healthy.
    *status |= PartUnreachedVolume;
    return false;
}

bool SoundEntry(const PhysicalDrive* p, const uint8_t* e) {
    return EntryInUse(e) && !(ValidatePartitionEntry(p, e, 0) & StatusDamaged);
}

// A master boot record with nothing sound left in it, whose disk still
// holds a primary FAT volume at a standard start and the chain of an
// extended partition behind it: the table is built from those alone, the
// primary drive in entry 0, the extended partition over the drives found
// in entry 1. Nothing found when the disk does not show both (the
// rebuild then asks its questions).
SearchMend RebuildTableFromSearch(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status) {
    if (p->SectorsPerTrack == 0 || p->SectorsPerCylinder == 0) return SearchMend::NothingFound;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kSectorSize)}) != 0) return SearchMend::NothingFound;
    const uint64_t reach = FoundVolumeReach(p);
    const uint64_t starts[] = {p->SectorsPerTrack, 2048, p->SectorsPerCylinder};
    uint64_t first = 0;
    uint32_t sectors = 0;
    bool fat32 = false;
    for (const uint64_t at : starts)
        if (first == 0 && at < reach && ReadDiskSectors(p, at, 1, bs) == 0 && HoldsFatVolume(bs, reach - at, &sectors)) {
            first = at;
            fat32 = Get16(bs, kBsFatLength16) == 0;
        }
    FreeGroup({bs});
    LogicalSearch s;
    if (first == 0 || !SearchLogicalDrives(p, first + sectors, reach, kMostFoundLogical, &s) || !SearchFoundChain(s))
        return SearchMend::NothingFound;
    if (!OverlapAccepted(p, s, status)) return SearchMend::Declined;
    sectors = FoundPartitionLength(p, first, sectors, s.drives[0].table);
    bool code = false;
    for (unsigned i = 0; i < kPartBootCodeSize; ++i) code = code || buffer[i] != 0;
    if (!code && p->DriveIndex == 0) {
        const auto mbr = MasterBootCode();
        std::memcpy(buffer, mbr.data(), mbr.size());
    }
    std::memset(buffer + kPartTableOffset, 0, kPartEntryCount * kPartEntrySize);
    uint8_t* own = PartEntry(buffer, 0);
    if (p->DriveIndex == 0) Put8(own, kPeBootIndicator, kBootActive);
    Put8(own, kPeSystemId, FoundVolumeSystemId(p, sectors, fat32));
    PutChsField(p, own, false, first);
    PutChsField(p, own, true, first + sectors - 1);
    Put32(own, kPeRelativeSectors, static_cast<uint32_t>(first));
    Put32(own, kPeTotalSectors, sectors);
    PutFoundExtendedEntry(p, PartEntry(buffer, 1), s, 0);
    buffer[kPartSignatureOffset] = 0x55;
    buffer[kPartSignatureOffset + 1] = 0xAA;
    *status = (*status & ~StatusDamaged) | StatusRepairPending | PartFoundBySearch;
    return SearchMend::Mended;
}

// An extended partition sector, read from `lba`, that describes no drive
// (zeroed or garbled) while a FAT volume lies right behind it: rewritten
// where it is with that drive's entry, ending where the link that named the
// sector ends it, and its link to the next drive found (or the sound one it
// still holds).
SearchMend RewriteLogicalSector(const PhysicalDrive* p, uint8_t* buffer, uint32_t lba, StatusWord* status) {
    LogicalSearch s;
    const uint64_t to = gChain.extEnd ? gChain.extEnd : FoundVolumeReach(p);
    if (!SearchLogicalDrives(p, lba, to, 2, &s) || s.count == 0 || s.drives[0].table != lba)
        return SearchMend::NothingFound;
    if (!OverlapAccepted(p, s, status)) return SearchMend::Declined;
    FoundLogical d = s.drives[0];
    const uint64_t end = uint64_t(lba) + gChain.linkTotal;
    if (gChain.linkTotal && end > uint64_t(d.first) + d.sectors && end <= to) d.sectors = uint32_t(end - d.first);
    uint8_t link[kPartEntrySize];
    std::memcpy(link, PartEntry(buffer, 1), kPartEntrySize);
    const bool keepLink = IsExtendedId(Get8(link, kPeSystemId)) && SoundEntry(p, link) &&
                          EntryFirstSector(p, link) >= uint64_t(d.first) + d.sectors;
    PutFoundLogicalSector(p, buffer, d, keepLink || s.count < 2 ? nullptr : &s.drives[1], p->ExtStartSector,
                          s.linkId);
    if (keepLink) std::memcpy(PartEntry(buffer, 1), link, kPartEntrySize);
    *status = (*status & ~StatusDamaged) | StatusRepairPending | PartFoundBySearch;
    return SearchMend::Mended;
}

// A master boot record without a sound extended entry, whose disk holds
// the chain of an extended partition behind its partitions: the extended
// entry is given back, in the slot of the DOS extended entry that no longer
// agrees with itself, else in an all-zero slot. Every other byte stays.
bool GiveBackExtendedEntry(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status) {
    int slot = -1;
    uint64_t from = 1;
    for (unsigned i = 0; i < kPartEntryCount; ++i) {
        const uint8_t* e = PartEntry(buffer, i);
        const uint8_t id = Get8(e, kPeSystemId);
        if (!EntryInUse(e)) continue;
        const bool sound = SoundEntry(p, e);
        if (IsExtendedId(id) && sound) return false;
        if (IsExtendedId(id) && slot < 0) slot = int(i);
        if (sound) from = std::max(from, EntryFirstSector(p, e) + Get32(e, kPeTotalSectors));
    }
    for (unsigned i = 0; i < kPartEntryCount && slot < 0; ++i) {
        const uint8_t* e = PartEntry(buffer, i);
        bool zero = true;
        for (unsigned b = 0; b < kPartEntrySize; ++b) zero = zero && e[b] == 0;
        if (zero) slot = int(i);
    }
    LogicalSearch s;
    if (slot < 0 || !SearchLogicalDrives(p, from, FoundVolumeReach(p), kMostFoundLogical, &s) || s.count == 0)
        return false;
    // Volumes without a partition sector of their own may have been primary
    // partitions as well as logical drives: they are named, not placed.
    if (!SearchFoundChain(s)) {
        *status |= PartUnreachedVolume;
        ProcessGeneralMessages(kMsgUnreachedVolume, MsgWait, nullptr,
                               {ArgInt(static_cast<int>(p->DriveIndex) + 1), ArgLong(int64_t(s.drives[0].first))});
        return false;
    }
    if (!OverlapAccepted(p, s, status)) return false;
    uint8_t* e = PartEntry(buffer, unsigned(slot));
    PutFoundExtendedEntry(p, e, s, Get8(e, kPeSystemId));
    *status = (*status & ~StatusDamaged) | StatusRepairPending | PartFoundBySearch;
    return true;
}

// The chain ends at a logical drive's partition sector while the extended
// partition goes on behind the drive: the next drive found there, with a
// sound partition sector of its own, gets the link it lost (a volume alone
// may be what is left of a drive deleted).
bool RelinkNextDrive(const PhysicalDrive* p, uint8_t* buffer, int own, StatusWord* status) {
    const uint8_t* e = PartEntry(buffer, unsigned(own));
    const uint64_t from = EntryFirstSector(p, e) + Get32(e, kPeTotalSectors);
    uint8_t* link = PartEntry(buffer, 1);
    LogicalSearch s;
    if (own == 1 || EntryInUse(link) || gChain.extEnd == 0 || from >= gChain.extEnd ||
        !SearchLogicalDrives(p, from, gChain.extEnd, 1, &s) || s.count == 0 || !s.drives[0].tableSound ||
        !OverlapAccepted(p, s, status))
        return false;
    PutFoundLink(p, link, s.drives[0], p->ExtStartSector, s.linkId);
    *status = (*status & ~StatusDamaged) | StatusRepairPending | PartFoundBySearch;
    return true;
}

// What START does with a damaged table: mend it in place when anything in it
// is sound, else a rebuild, which lays its partitions out from a partition
// sector at head 0, sector 1 of its cylinder. False when the
// drive must be left alone.
bool RepairTable(const PhysicalDrive* p, uint8_t* buffer, const uint8_t* asFound, StatusWord* status,
                 uint32_t sectorLba) {
    const MendOutcome m = MendPartitionTable(p, buffer, sectorLba);
    SearchMend searched = SearchMend::NothingFound;
    if (sectorLba != 0 && !m.ownEntryPlaced) searched = RewriteLogicalSector(p, buffer, sectorLba, status);
    if (sectorLba == 0 && !m.somethingKept) searched = RebuildTableFromSearch(p, buffer, status);
    if (searched != SearchMend::NothingFound) return searched == SearchMend::Mended;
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
    if (lba == 0 || (FindPartitionEntry(d->PartitionSector, kEntryData) >= 0 && !(d->PartitionStatus & PartLeftAlone)))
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
    // What the table no longer reaches is searched for: a lost extended
    // partition, the link of a chain that ends early.
    if (examine && readable && !(status & PartNoTable)) {
        if (sectorLba == 0) {
            GiveBackExtendedEntry(p, buffer, &status);
        } else {
            const int data = FindPartitionEntry(buffer, kEntryData);
            if (data >= 0 && FindPartitionEntry(buffer, kEntryExtended) < 0) RelinkNextDrive(p, buffer, data, &status);
        }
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
    gChain = {};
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
        const uint8_t* link = PartEntry(buffer, e);
        const bool soundLink = SoundEntry(p, link);
        if (n == 0 && soundLink) gChain.extEnd = uint64_t(next) + Get32(link, kPeTotalSectors);
        gChain.linkTotal = n > 0 && soundLink ? Get32(link, kPeTotalSectors) : 0;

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
