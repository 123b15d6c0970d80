// File-system type of a logical drive from its BPB and FAT, its partition
// entry and the signatures of its first sectors, and the system id of a
// rebuilt partition entry from the partition's size and the same evidence.
#include "bootsector/fs_type.h"

#include <cstring>

#include "bootsector/boot_validate.h"
#include "bootsector/layout_evidence.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "messages/catalogue.h"
#include "messages/message.h"

const ClusterSizeRow Fat16ClusterTable[] = {
    {0x40000, 4}, {0x80000, 8}, {0x100000, 16}, {0x200000, 32}, {0x400000, 64}, {0, 64},
};

namespace {

constexpr uint32_t kBackupBootSector = 6;   // first sector of the FAT32 backup boot area
constexpr uint32_t kFirstFatSector32 = 32;  // a FAT right after 32 reserved sectors
constexpr unsigned kMaxClusterRows = 32;    // bound of a table walk

// Sizes below which a rebuilt partition gets a fixed id.
constexpr uint32_t kFat12Below = 0x7FE8;
constexpr uint32_t kFat16SmallBelow = 0xFFFF;
constexpr uint32_t kFat16Below = 0x100000;

constexpr char kLabelFat12[] = "FAT12";
constexpr char kLabelFat16[] = "FAT16";
constexpr uint8_t kFat12ClusterSectors = 8;

// Message 38: FAT32 or FAT16 for a partition nothing on the disk decides.
constexpr int16_t kAskFat32 = 38;
// Message 48: a FAT12 drive is examined and left as it is.
constexpr int16_t kMsgFat12LeftAlone = 48;

bool HasTrailer(const uint8_t* area, unsigned sectorOffset) {
    return BytesEqual(area, sectorOffset + kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
}

// Reads sector 32 of the drive into a scratch buffer: true when it starts
// with the fixed-disk media byte. A failed allocation skips the probe.
bool FatFollowsReservedArea(LogicalDrive* drive) {
    uint8_t* scratch = nullptr;
    if (AllocGroup({Slot(scratch, kSectorSize)}) != 0) return false;
    const bool found = ReadSectors(drive, kFirstFatSector32, 1, scratch) == 0 && scratch[0] == kBsMediaFixedDisk;
    FreeGroup({scratch});
    return found;
}

// The jump and boot-code marker of either Windows 95 boot program.
bool HasWin95Marks(const uint8_t* bs) {
    const bool kindA = BytesEqual(bs, kBsJump, kJumpDos5, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95A, sizeof kMarkerWin95A);
    const bool kindB = BytesEqual(bs, kBsJump, kJumpWin95B, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95B, sizeof kMarkerWin95B);
    return kindA || kindB;
}

bool IsFat12Or16Sector(const LogicalDrive* drive) {
    return IsWin95BootSector(drive) == 0 || IsDos5BootSector(drive) == 0;
}

// Families as evidence gives them: FAT12 and FAT16 share the 16-bit codes.
constexpr int kFamilyNone = 0, kFamily12 = 12, kFamily16 = 16, kFamily32 = 32;
constexpr uint32_t kFat12ClusterLimit = 4085;  // fewer data clusters is FAT12
constexpr uint32_t kHeadSearchSectors = 64;    // where a first FAT is searched for
constexpr uint32_t kMaxClusterSectors = 128;
constexpr uint32_t kRootEntriesPerSector = 16;

int SameKind(int family) { return family == kFamily12 ? kFamily16 : family; }

int IdFamily(uint8_t id) {
    switch (id) {
        case kIdFat12: return kFamily12;
        case kIdFat16Small:
        case kIdFat16: return kFamily16;
        case kIdFat32:
        case kIdFat32Lba: return kFamily32;
        default: return kFamilyNone;
    }
}

uint8_t OwnSystemId(const LogicalDrive* drive) {
    const int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    return e < 0 ? 0 : Get8(PartEntry(drive->PartitionSector, static_cast<unsigned>(e)), kPeSystemId);
}

// The sector `r`, or when it is no FAT's first sector the first sector from
// 1 on that is one: the family its entries show (16 or 32), or none.
int FatHeadFamily(LogicalDrive* drive, uint32_t r) {
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return kFamilyNone;
    auto family = [&](uint32_t at) {
        if (ReadSectors(drive, at, 1, sector) != 0) return kFamilyNone;
        if (IsFatHeadSector(sector, true)) return kFamily32;
        return IsFatHeadSector(sector, false) ? kFamily16 : kFamilyNone;
    };
    int found = r != 0 ? family(r) : kFamilyNone;
    for (uint32_t at = 1; found == kFamilyNone && at < kHeadSearchSectors; ++at) found = family(at);
    FreeGroup({sector});
    return found;
}

// The family the drive's own evidence gives: the BPB and the FAT's first
// entries when they agree, or one of them with the partition id agreeing;
// none otherwise.
int EvidenceFamily(LogicalDrive* drive) {
    const int bpb = SameKind(BpbFamily(drive->BootArea));
    const int fat = FatHeadFamily(drive, Get16(drive->BootArea, kBsReservedSectors));
    if (bpb != kFamilyNone && fat != kFamilyNone) return bpb == fat ? bpb : kFamilyNone;
    const int one = bpb != kFamilyNone ? bpb : fat;
    return one != kFamilyNone && SameKind(IdFamily(OwnSystemId(drive))) == one ? one : kFamilyNone;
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
        const uint32_t total = Get16(bs, kBsTotalSectors16) != 0 ? Get16(bs, kBsTotalSectors16)
                                                                  : Get32(bs, kBsTotalSectors32);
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
                           {ArgChar(static_cast<char>('A' + drive->LetterIndex))});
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
        uint32_t total = Get16(bootSector, kBsTotalSectors16);
        if (total == 0) total = Get32(bootSector, kBsTotalSectors32);
        return clusterSectors == LookupSectorsPerCluster(total, Fat16ClusterTable) ? 0 : -1;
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
    // The volume's own BPB and FAT decide before the partition id does: an
    // id is changed more easily than a volume.
    const bool read = ReadBootSectors(drive, 0, drive->BootArea) == 0;
    if (read) {
        const int family = EvidenceFamily(drive);
        if (family == kFamily32) return FsFat32;
        // The family stands on the volume's own evidence, so the boot
        // program's marks tell the kind; a cluster size the sizing rules do
        // not give is the validation's to weigh against the disk.
        if (family == kFamily16) return HasWin95Marks(drive->BootArea) ? FsWin95 : FsStdDos;
    }

    const uint8_t id = OwnSystemId(drive);
    if (id == kIdFat32 || id == kIdFat32Lba) return FsFat32;

    // The backup boot area is looked at only when the primary one was read.
    if (read) {
        if (IsFat32BootArea(drive) == 0) return FsFat32;
        if (IsWin95BootSector(drive) == 0) return FsWin95;
        if (IsDos5BootSector(drive) == 0) return FsStdDos;
        if (ReadBootSectors(drive, kBackupBootSector, drive->BootArea) == 0 && IsFat32BootArea(drive) == 0)
            return FsFat32;
    }

    if (FatFollowsReservedArea(drive)) return FsFat32;

    std::memset(drive->BootArea, 0, kBootAreaSize);
    return ChooseFileSystemType(static_cast<char>('A' + drive->LetterIndex));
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
        int id = -1;
        if (ReadSectors(probe, 0, kBootAreaSectors, probe->BootArea) == 0) {
            if (IsFat32BootArea(probe) == 0) id = kIdFat32;
            else if (IsFat12Or16Sector(probe)) id = kIdFat16;
        }
        if (id < 0 && ReadSectors(probe, kBackupBootSector, kBootAreaSectors, probe->BootArea) == 0 &&
            IsFat32BootArea(probe) == 0)
            id = kIdFat32;
        if (id < 0 && FatFollowsReservedArea(probe)) id = kIdFat32;
        FreeGroup({probe});
        if (id >= 0) return static_cast<uint16_t>(id);
    }
    return ProcessGeneralMessages(kAskFat32, MsgAsk, YesSpotList(kAskFat32)) == 0 ? kIdFat32 : kIdFat16;
}
