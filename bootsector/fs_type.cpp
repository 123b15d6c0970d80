// File-system type of a logical drive from its BPB and FAT, its partition
// entry and the signatures of its first sectors, and the system id of a
// rebuilt partition entry from the partition's size and the same evidence.
#include "bootsector/fs_type.h"

#include <cstdio>
#include <cstring>

#include "bootsector/boot_validate.h"
#include "bootsector/layout_evidence.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/drive_letter.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat/fat_findings.h"
#include "memory/alloc.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

const ClusterSizeRow Fat16ClusterTable[] = {
    {0x40000, 4}, {0x80000, 8}, {0x100000, 16}, {0x200000, 32}, {0x400000, 64}, {0, 64},
};

namespace {

constexpr uint32_t kBackupBootSector = 6;   // first sector of the FAT32 backup boot area
constexpr unsigned kMaxClusterRows = 32;    // bound of a table walk

// Sizes below which a rebuilt partition gets a fixed id.
constexpr uint32_t kFat12Below = 0x7FE8;
constexpr uint32_t kFat16SmallBelow = 0xFFFF;
constexpr uint32_t kFat16Below = 0x100000;

constexpr char kLabelFat12[] = "FAT12";
constexpr char kLabelFat16[] = "FAT16";
constexpr uint8_t kFat12ClusterSectors = 8;

bool HasTrailer(const uint8_t* area, unsigned sectorOffset) {
    return BytesEqual(area, sectorOffset + kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
}

// The jump and boot-code marker of either Windows 95 boot program.
bool HasWin95Marks(const uint8_t* bs) {
    const bool kindA = BytesEqual(bs, kBsJump, kJumpDos5, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95A, sizeof kMarkerWin95A);
    const bool kindB = BytesEqual(bs, kBsJump, kJumpWin95B, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95B, sizeof kMarkerWin95B);
    return kindA || kindB;
}

// Families as evidence gives them: FAT12 and FAT16 share the 16-bit codes.
constexpr int kFamilyNone = 0, kFamily12 = 12, kFamily16 = 16, kFamily32 = 32;
constexpr uint32_t kFat12ClusterLimit = 4085;  // fewer data clusters is FAT12
constexpr uint32_t kMaxClusterSectors = 128;
constexpr uint32_t kRootEntriesPerSector = 16;

// Partition sizes only one family fits. FAT32 needs 65,525 clusters and a
// FAT pair of at least 512 sectors each; FAT16 holds at most 65,524
// clusters of 128 sectors, behind FATs of 256 sectors, a root of 65,535
// entries and any reserved count.
constexpr uint32_t kFat32FewestSectors = 65525 + 2 * 512 + 1;
constexpr uint32_t kFat16MostSectors = 65524u * 128 + 2 * 256 + 4096 + 65535;

int SameKind(int family) { return family == kFamily12 ? kFamily16 : family; }

const char* FamilyName(int family) { return family == kFamily32 ? "FAT32" : "FAT16"; }

int IdFamily(uint8_t id) {
    switch (id) {
        case kIdFat12: return kFamily12;
        case kIdFat16Small:
        case kIdFat16:
        case kIdFat16Lba: return kFamily16;
        case kIdFat32:
        case kIdFat32Lba: return kFamily32;
        default: return kFamilyNone;
    }
}

const uint8_t* OwnEntry(const LogicalDrive* drive) {
    const int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    return e < 0 ? nullptr : PartEntry(drive->PartitionSector, static_cast<unsigned>(e));
}

uint8_t OwnSystemId(const LogicalDrive* drive) {
    const uint8_t* entry = OwnEntry(drive);
    return entry ? Get8(entry, kPeSystemId) : 0;
}

// The family the sector in BootArea names: its BPB's where the fields
// describe a volume, else its signatures'; none for a sector of neither.
int BootSectorFamily(const LogicalDrive* drive) {
    const int bpb = SameKind(BpbFamily(drive->BootArea));
    if (bpb != kFamilyNone) return bpb;
    if (IsFat32BootArea(drive) == 0) return kFamily32;
    return IsWin95BootSector(drive) == 0 || IsDos5BootSector(drive) == 0 ? kFamily16 : kFamilyNone;
}

// The first sector of a FAT found on the disk and the width its head
// entries show (F8 FF FF FF for FAT16, F8 FF FF 0F FF FF FF 0F for FAT32).
struct FatHead {
    uint32_t sector = 0;
    int family = kFamilyNone;
};

// Looks at `likely` first (the reserved count a BPB gives, 0 for none),
// then at every reserved count from 1 to the search bound. A failed
// allocation skips the search.
FatHead FindFatHead(LogicalDrive* drive, uint32_t likely) {
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return {};
    auto at = [&](uint32_t s) -> FatHead {
        if (ReadSectors(drive, s, 1, sector) != 0) return {};
        if (IsFatHeadSector(sector, true)) return {s, kFamily32};
        return IsFatHeadSector(sector, false) ? FatHead{s, kFamily16} : FatHead{};
    };
    FatHead found = likely != 0 ? at(likely) : FatHead{};
    for (uint32_t s = 1; found.family == kFamilyNone && s <= kFatHeadSearchSectors; ++s)
        if (s != likely) found = at(s);
    FreeGroup({sector});
    return found;
}

// The one family the partition's size leaves room for, or none.
int SizeFamily(const LogicalDrive* drive) {
    const uint8_t* entry = OwnEntry(drive);
    const uint32_t total = entry ? Get32(entry, kPeTotalSectors) : 0;
    if (total == 0) return kFamilyNone;
    if (total < kFat32FewestSectors) return kFamily16;
    return total > kFat16MostSectors ? kFamily32 : kFamilyNone;
}

// What the drive's sectors and entry say of its family.
struct FamilyEvidence {
    int bootSector = kFamilyNone;  // the boot sector (or the FAT32 backup) as read
    bool win95 = false;            // the boot sector is a Windows 95 one
    FatHead fat;
    int id = kFamilyNone;
};

// Reads the boot area into BootArea (the backup's when only that names a
// family); `backupUnlessRead` looks at the backup also when the primary
// boot area cannot be read.
FamilyEvidence GatherEvidence(LogicalDrive* drive, bool backupUnlessRead) {
    FamilyEvidence e;
    e.id = SameKind(IdFamily(OwnSystemId(drive)));
    const bool read = ReadBootSectors(drive, 0, drive->BootArea) == 0;
    if (read) {
        e.bootSector = BootSectorFamily(drive);
        // The volume's own evidence gives the family, so the boot program's
        // marks alone tell the kind: a cluster size the sizing rules do not
        // give is the validation's to weigh against the disk.
        e.win95 = HasWin95Marks(drive->BootArea);
    }
    if (e.bootSector == kFamilyNone && (read || backupUnlessRead) &&
        ReadBootSectors(drive, kBackupBootSector, drive->BootArea) == 0 && IsFat32BootArea(drive) == 0)
        e.bootSector = kFamily32;
    const uint32_t reserved = e.bootSector != kFamilyNone ? Get16(drive->BootArea, kBsReservedSectors) : 0;
    e.fat = FindFatHead(drive, reserved);
    return e;
}

uint16_t TypeOf(int family, const FamilyEvidence& e) {
    if (family == kFamily32) return FsFat32;
    return e.win95 ? FsWin95 : FsStdDos;
}

int FamilyOfType(uint16_t type) { return type == FsFat32 ? kFamily32 : kFamily16; }

// The operator's choice, after message 73 has named the evidence that
// disagrees (`source` says `claimed`, the FAT's head entries the other).
uint16_t AskFamily(LogicalDrive* drive, const char* source, int claimed) {
    const char letter = DriveLetter(drive);
    if (source)
        ProcessGeneralMessages(kMsgFamilyInDoubt, MsgWait, nullptr,
                               {ArgChar(letter), ArgStr(source), ArgStr(FamilyName(claimed)),
                                ArgStr(FamilyName(claimed == kFamily32 ? kFamily16 : kFamily32))});
    std::memset(drive->BootArea, 0, kBootAreaSize);
    return ChooseFileSystemType(letter);
}

}  // namespace

int BpbFamily(const uint8_t* bs) {
    const uint32_t reserved = Get16(bs, kBsReservedSectors);
    const uint32_t fats = Get8(bs, kBsFatCount);
    const uint32_t perCluster = Get8(bs, kBsSectorsPerCluster);
    if (reserved == 0 || fats == 0 || fats > 2 || perCluster == 0 || perCluster > kMaxClusterSectors ||
        (perCluster & (perCluster - 1)) != 0)
        return kFamilyNone;
    const uint32_t fat16Sectors = Get16(bs, kBsFatLength16);
    if (fat16Sectors != 0) {
        const uint32_t total = BpbTotalSectors(bs);
        const uint64_t dataStart = uint64_t(reserved) + uint64_t(fats) * fat16Sectors +
                                   (uint64_t(Get16(bs, kBsRootEntries)) + kRootEntriesPerSector - 1) /
                                       kRootEntriesPerSector;
        if (dataStart >= total) return kFamilyNone;
        const uint64_t clusters = (total - dataStart) / perCluster;
        // FAT12 by its cluster count, when the FAT is no larger than such a
        // count needs (a FAT sized for more clusters speaks of a wrong cluster size).
        const uint64_t fat12Sectors = ((clusters + 2) * 3 / 2 + kSectorSize - 1) / kSectorSize;
        return clusters < kFat12ClusterLimit && fat16Sectors <= fat12Sectors + 2 ? kFamily12 : kFamily16;
    }
    const uint32_t fat32Sectors = Get32(bs, kBs32FatLength);
    const uint32_t total = Get32(bs, kBsTotalSectors32);
    if (fat32Sectors == 0 || Get16(bs, kBsRootEntries) != 0) return kFamilyNone;
    return uint64_t(reserved) + uint64_t(fats) * fat32Sectors < total ? kFamily32 : kFamilyNone;
}

bool IsFat12Drive(const LogicalDrive* drive) {
    return OwnSystemId(drive) == kIdFat12 || BpbFamily(drive->BootArea) == kFamily12;
}

void LeaveFat12DriveAlone(LogicalDrive* drive) {
    drive->BootStatus &= StatusFindingsMask;
    drive->FatStatus = 0;
    ProcessGeneralMessages(kMsgFat12LeftAlone, MsgWait, nullptr,
                           {ArgChar(DriveLetter(drive))});
}

void LeaveDriveAgainstFatAlone(LogicalDrive* drive) {
    drive->BootStatus &= StatusFindingsMask;
    drive->FatStatus = FatNotExamined;
}

uint8_t LookupSectorsPerCluster(uint32_t totalSectors, const ClusterSizeRow* table) {
    unsigned i = 0;
    for (; i < kMaxClusterRows && table[i].limit != 0; ++i)
        if (table[i].limit > totalSectors) return table[i].sectorsPerCluster;
    return table[i].sectorsPerCluster;
}

int CheckFat1216Layout(const uint8_t* bootSector) {
    const uint8_t clusterSectors = Get8(bootSector, kBsSectorsPerCluster);
    if (BytesEqual(bootSector, kBs16FsType, kLabelFat12, kBsFsTypeCompared))
        return clusterSectors == kFat12ClusterSectors ? 0 : -1;
    if (BytesEqual(bootSector, kBs16FsType, kLabelFat16, kBsFsTypeCompared)) {
        return clusterSectors == LookupSectorsPerCluster(BpbTotalSectors(bootSector), Fat16ClusterTable) ? 0 : -1;
    }
    return -1;
}

int CheckFat32Extras(const uint8_t* bootArea, uint32_t* findings) {
    uint32_t f = 0;
    if (Get16(bootArea, kBsFatLength16) != 0) f |= BootFat16SizeNotZero;
    if (Get16(bootArea, kBs32InfoSector) != kFat32InfoSectorNumber) f |= BootFsInfoNotOne;
    if (Get16(bootArea, kBs32BackupBoot) != kFat32BackupBootNumber) f |= BootBackupNotSix;
    if (Get32(bootArea, kBootAreaFsInfo + kFsiLeadSig) != kFsiLeadSigValue) f |= BootBadFsInfoLead;
    if (Get32(bootArea, kBootAreaFsInfo + kFsiStructSig) != kFsiStructSigValue) f |= BootBadFsInfoStruct;
    if (findings) *findings |= f;
    return f == 0 ? 0 : -1;
}

int IsDos5BootSector(const LogicalDrive* drive) {
    const uint8_t* bs = drive->BootArea;
    return BytesEqual(bs, kBsDosIoSysName, kIoSysName, kBsSystemNameSize) && CheckFat1216Layout(bs) == 0 ? 0 : -1;
}

int IsWin95BootSector(const LogicalDrive* drive) {
    return HasWin95Marks(drive->BootArea) && CheckFat1216Layout(drive->BootArea) == 0 ? 0 : -1;
}

int IsFat32BootArea(const LogicalDrive* drive) {
    const uint8_t* area = drive->BootArea;
    if (!BytesEqual(area, kBsBootMarker, kMarkerFat32, sizeof kMarkerFat32)) return -1;
    if (!BytesEqual(area, kBsJump, kJumpFat32, kBsJumpSize)) return -1;
    if (!HasTrailer(area, 0) || !HasTrailer(area, kBootAreaFsInfo) || !HasTrailer(area, kBootAreaThird)) return -1;
    uint32_t ignored = 0;
    return CheckFat32Extras(area, &ignored);
}

uint16_t DetectFileSystemType(LogicalDrive* drive) {
    drive->BootStatus &= ~BootFamilyAgainstFat;
    const FamilyEvidence e = GatherEvidence(drive, false);
    const int fat = e.fat.family;

    // A sound boot sector decides, unless the FAT on the disk shows the
    // other width; without one, the FAT decides with the id or alone.
    uint16_t type = 0;
    if (e.bootSector != kFamilyNone) {
        if (fat == kFamilyNone || fat == e.bootSector) return TypeOf(e.bootSector, e);
        type = AskFamily(drive, "boot sector", e.bootSector);
    } else if (fat != kFamilyNone) {
        if (e.id == kFamilyNone || e.id == fat) return TypeOf(fat, e);
        char source[sizeof "partition type 00h"];
        std::snprintf(source, sizeof source, "partition type %02Xh", OwnSystemId(drive));
        type = AskFamily(drive, source, e.id);
    } else {
        // Neither a boot sector nor a FAT: the partition's size may leave
        // room for one family only, which the id must not contradict.
        const int size = SizeFamily(drive);
        if (size != kFamilyNone && (e.id == kFamilyNone || e.id == size)) return TypeOf(size, e);
        return AskFamily(drive, nullptr, kFamilyNone);
    }
    // A family the FAT contradicts is never written: the drive is examined only.
    if (FamilyOfType(type) != fat) drive->BootStatus |= BootFamilyAgainstFat;
    return type;
}

uint16_t ChoosePartitionSystemId(const PhysicalDrive* p, uint16_t startHead, uint16_t startCylinder,
                                 uint32_t sizeSectors) {
    if (sizeSectors < kFat12Below) return kIdFat12;
    if (sizeSectors < kFat16SmallBelow) return kIdFat16Small;
    if (sizeSectors < kFat16Below) return kIdFat16;

    // Large enough for both families: the partition's own sectors decide.
    DiskRequest start{};
    start.drive = static_cast<uint8_t>(p->BiosDrive);
    start.cylinder = startCylinder;
    start.head = startHead;
    start.sector = 1;
    LogicalDrive* probe = MakeProbeDrive(p, &start);
    if (probe) {
        // As for a drive's type: the boot sector where the FAT does not
        // contradict it, else the FAT's head entries.
        const FamilyEvidence e = GatherEvidence(probe, true);
        FreeGroup({probe});
        int family = e.bootSector;
        if (family == kFamilyNone) family = e.fat.family;
        else if (e.fat.family != kFamilyNone && e.fat.family != family) family = kFamilyNone;
        if (family != kFamilyNone) return family == kFamily32 ? kIdFat32 : kIdFat16;
    }
    return ProcessGeneralMessages(kMsgAskFat32, MsgAsk, YesSpotList(kMsgAskFat32)) == 0 ? kIdFat32 : kIdFat16;
}
