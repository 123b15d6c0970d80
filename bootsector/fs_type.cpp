// File-system type of a logical drive from its partition entry and from the
// signatures of its first sectors, and the system id of a rebuilt partition
// entry from the partition's size and the same evidence.
#include "bootsector/fs_type.h"

#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "bootsector/boot_validate.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"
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

bool IsFat12Or16Sector(const LogicalDrive* drive) {
    return IsWin95BootSector(drive) == 0 || IsDos5BootSector(drive) == 0;
}

}  // namespace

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
    const uint8_t* bs = drive->BootArea;
    const bool kindA = BytesEqual(bs, kBsJump, kJumpDos5, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95A, sizeof kMarkerWin95A);
    const bool kindB = BytesEqual(bs, kBsJump, kJumpWin95B, kBsJumpSize) &&
                       BytesEqual(bs, kBsBootMarker, kMarkerWin95B, sizeof kMarkerWin95B);
    return (kindA || kindB) && CheckFat1216Layout(bs) == 0 ? 0 : -1;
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
    const int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    if (e >= 0) {
        const uint8_t id = Get8(PartEntry(drive->PartitionSector, static_cast<unsigned>(e)), kPeSystemId);
        if (id == kIdFat32 || id == kIdFat32Lba) return FsFat32;
    }

    // The backup boot area is looked at only when the primary one was read.
    if (ReadSectors(drive, 0, kBootAreaSectors, drive->BootArea) == 0) {
        if (IsFat32BootArea(drive) == 0) return FsFat32;
        if (IsWin95BootSector(drive) == 0) return FsWin95;
        if (IsDos5BootSector(drive) == 0) return FsStdDos;
        if (ReadSectors(drive, kBackupBootSector, kBootAreaSectors, drive->BootArea) == 0 &&
            IsFat32BootArea(drive) == 0)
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
