// START's rebuild of a damaged boot area: the boot program, names, markers,
// drive number, geometry and hidden sectors come from the drive's partition
// entry, the disk geometry and fixed rules; the layout fields come from what
// the disk shows (the sector as found, the FAT32 backup, the FATs, root and
// directories), the rules' values only where nothing confirms one; the
// volume label and serial number are kept where the disk still holds them.
#include "bootsector/boot_rebuild.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "bootsector/boot_programs.h"
#include "bootsector/boot_validate.h"
#include "bootsector/fs_type.h"
#include "bootsector/layout_evidence.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/partition_layout.h"
#include "core/stop.h"
#include "disk/bios_disk.h"
#include "fat/fat_findings.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "platform/host_exit.h"

namespace {

constexpr uint8_t kDriveC = 2;

constexpr uint16_t kReservedFat1216 = 1;
constexpr uint16_t kReservedFat32 = 32;
constexpr uint8_t kFatCount = 2;
constexpr uint32_t kFat32RootCluster = 2;
constexpr uint32_t kFat32BackupRoom = kFat32BackupBootNumber + kBootAreaSectors;  // reserved sectors a backup needs
constexpr uint8_t kOldSignature = 0x28;  // serial number, no label
constexpr unsigned kLabelSearchSectors = 4;

// Cluster sizes: doubled from the first while below this.
constexpr uint32_t kClusterSizeBound = 128;
constexpr uint32_t kFat12ClusterLimit = 0xFF7;
constexpr uint32_t kFat16ClusterLimit = 0xFFFF;
constexpr uint32_t kFat12FirstClusterSize = 8;
constexpr uint32_t kFat16FirstClusterSize = 4;

// FAT sizing of a rebuilt FAT12/FAT16 volume.
constexpr uint32_t kSectorsBeforeData = 33;  // one reserved sector, 32 of root directory
constexpr uint32_t kFat12EntriesPerSector = 341;
constexpr uint32_t kFat16EntriesPerSector = 256;

constexpr char kOemDos5[] = "MSDOS5.0";
constexpr char kOemWin95[] = "MSWIN4.0";
constexpr char kOemFat32[] = "MSWIN4.1";
constexpr char kFsTypeFat12[] = "FAT12   ";
constexpr char kFsTypeFat16[] = "FAT16   ";
constexpr char kFsTypeFat32[] = "FAT32   ";

// The parts of the drive's own partition entry a rebuild uses.
struct EntryFacts {
    uint8_t systemId;
    uint32_t relative;  // sectors before the partition
    uint32_t total;     // sectors of the partition
};

EntryFacts OwnEntry(const LogicalDrive* drive) {
    const uint8_t* entry = DriveEntry(drive);
    return {Get8(entry, kPeSystemId), Get32(entry, kPeRelativeSectors), Get32(entry, kPeTotalSectors)};
}

void PutText(uint8_t* area, unsigned offset, const char* text) {
    std::memcpy(area + offset, text, std::strlen(text));
}

void PutBytes(uint8_t* area, unsigned offset, std::span<const uint8_t> bytes) {
    std::memcpy(area + offset, bytes.data(), bytes.size());
}

// The values every builder writes; `fat32` selects the continuation's places.
void PutFixedValues(LogicalDrive* drive, const EntryFacts& entry, bool fat32) {
    uint8_t* bs = drive->BootArea;
    Put16(bs, kBsBytesPerSector, kBsSectorBytes);
    Put8(bs, kBsFatCount, kFatCount);
    Put8(bs, kBsMedia, kBsMediaFixedDisk);
    Put16(bs, kBsSectorsPerTrack, drive->Physical.SectorsPerTrack);
    Put16(bs, kBsHeads, drive->Physical.Heads);
    Put32(bs, kBsHiddenSectors, entry.relative);
    Put8(bs, fat32 ? kBs32DriveNumber : kBs16DriveNumber, kBsFirstHardDisk);
    Put8(bs, fat32 ? kBs32Signature : kBs16Signature, kBsExtSignature);
    PutText(bs, fat32 ? kBs32VolumeLabel : kBs16VolumeLabel, kRebuiltVolumeLabel);
    PutBytes(bs, kBsTrailer, kBsTrailerBytes);
}

// The common start of the two FAT12/FAT16 builders.
void PutFat1216Start(LogicalDrive* drive, const EntryFacts& entry, const char* oem) {
    uint8_t* bs = drive->BootArea;
    std::memset(bs, 0, kBootAreaSize);
    PutText(bs, kBsOemName, oem);
    PutFixedValues(drive, entry, false);
    Put16(bs, kBsReservedSectors, kReservedFat1216);
    Put16(bs, kBsRootEntries, kRebuiltRootEntries);
    Put32(bs, kBs16VolumeId, 0);
    if (entry.total > 0xFFFF)
        Put32(bs, kBsTotalSectors32, entry.total);
    else
        Put16(bs, kBsTotalSectors16, static_cast<uint16_t>(entry.total));
}

// No cluster size fits the partition: the program cannot go on.
[[noreturn]] void StopWithoutClusterSize() {
    ProcessGeneralMessages(kMsgNoClusterSize, MsgWait, nullptr);
    if (gApp) RunShutDownRoutine();
    host::Exit(host::kExitBootRebuildFailed);
}

// The first cluster size, from `first` doubling while below 128, whose
// cluster count does not exceed `limit`; 0 when none fits.
uint8_t ClusterSizeFor(uint32_t total, uint32_t first, uint32_t limit) {
    for (uint32_t c = first; c < kClusterSizeBound; c *= 2)
        if (total / c <= limit) return static_cast<uint8_t>(c);
    return 0;
}

// Writes the layout fields of the chosen shape into the new sector.
void PutShape(uint8_t* bs, const LayoutChoice& choice, bool fat32) {
    const VolumeShape& v = choice.shape;
    Put16(bs, kBsReservedSectors, static_cast<uint16_t>(v.reserved));
    Put8(bs, kBsFatCount, static_cast<uint8_t>(v.fatCount));
    Put8(bs, kBsSectorsPerCluster, static_cast<uint8_t>(v.clusterSectors));
    Put8(bs, kBsMedia, choice.media);
    if (fat32) {
        Put32(bs, kBs32FatLength, v.fatSectors);
        Put32(bs, kBs32RootCluster, v.rootCluster);
        Put32(bs, kBsTotalSectors32, v.totalSectors);
        return;
    }
    Put16(bs, kBsFatLength16, static_cast<uint16_t>(v.fatSectors));
    Put16(bs, kBsRootEntries, static_cast<uint16_t>(v.rootEntries));
    Put16(bs, kBsTotalSectors16, v.totalSectors > 0xFFFF ? 0 : static_cast<uint16_t>(v.totalSectors));
    Put32(bs, kBsTotalSectors32, v.totalSectors > 0xFFFF ? v.totalSectors : 0);
}

// The layout the disk confirms, the rules' values where it confirms none,
// written into the new sector; the program stops when the result has no
// cluster size.
LayoutChoice PutConfirmedLayout(LogicalDrive* drive, const VolumeShape& rules, uint32_t partitionTotal,
                                bool fat32) {
    const LayoutChoice choice = ChooseVolumeLayout(drive, fat32, rules, partitionTotal);
    if (choice.shape.clusterSectors == 0) StopWithoutClusterSize();
    PutShape(drive->BootArea, choice, fat32);
    return choice;
}

bool IsLabelText(const uint8_t* p) {
    for (unsigned i = 0; i < kBsVolumeLabelSize; ++i)
        if (p[i] < 0x20 || p[i] == 0x7F) return false;
    return true;
}

// The volume label entry among the first root sectors at the chosen layout.
bool RootLabel(LogicalDrive* drive, const VolumeShape& v, bool fat32, uint8_t* label) {
    uint64_t root = uint64_t(v.reserved) + uint64_t(v.fatCount) * v.fatSectors;
    unsigned sectors = kLabelSearchSectors;
    if (fat32) {
        root += uint64_t(v.rootCluster - 2) * v.clusterSectors;
        sectors = std::min<unsigned>(sectors, v.clusterSectors);
    }
    uint8_t* sector = nullptr;
    if (root > 0xFFFFFFFFu || AllocGroup({Slot(sector, kSectorSize)}) != 0) return false;
    bool found = false;
    for (unsigned s = 0; s < sectors && !found; ++s) {
        if (ReadSectors(drive, uint32_t(root + s), 1, sector) != 0) break;
        for (unsigned i = 0; i < kSectorSize / kDirEntrySize && !found; ++i) {
            const uint8_t* e = sector + i * kDirEntrySize;
            if (e[kDeName] == kDeEndOfDirectory) break;
            const uint8_t attr = e[kDeAttr];
            if (e[kDeName] == kDeDeleted || attr == kAttrLongName || (attr & kAttrVolume) == 0 ||
                (attr & kAttrDirectory) || !IsLabelText(e))
                continue;
            std::memcpy(label, e + kDeName, kBsVolumeLabelSize);
            found = true;
        }
    }
    FreeGroup({sector});
    return found;
}

// The serial number and label of a boot sector of the family, when its
// extended signature says it has them.
bool TakeIdentity(const uint8_t* from, bool fat32, uint8_t* to, bool* serialTaken, bool* labelTaken) {
    const unsigned sig = fat32 ? kBs32Signature : kBs16Signature;
    const unsigned id = fat32 ? kBs32VolumeId : kBs16VolumeId;
    const unsigned label = fat32 ? kBs32VolumeLabel : kBs16VolumeLabel;
    const uint8_t signature = Get8(from, sig);
    if (signature != kBsExtSignature && signature != kOldSignature) return false;
    if (!*serialTaken) {
        Put32(to, id, Get32(from, id));
        *serialTaken = true;
    }
    if (!*labelTaken && signature == kBsExtSignature && IsLabelText(from + label)) {
        std::memcpy(to + label, from + label, kBsVolumeLabelSize);
        *labelTaken = true;
    }
    return true;
}

// Keeps the volume's label and serial number: the label from the root's
// label entry, else from the sector as found, else (FAT32) from the backup;
// the serial number from the sector as found, else from the backup. What
// nothing gives stays "NO NAME" and 0.
void KeepVolumeIdentity(LogicalDrive* drive, const VolumeShape& v, bool fat32) {
    uint8_t* bs = drive->BootArea;
    bool labelTaken = false, serialTaken = false;
    uint8_t label[kBsVolumeLabelSize];
    if (RootLabel(drive, v, fat32, label)) {
        std::memcpy(bs + (fat32 ? kBs32VolumeLabel : kBs16VolumeLabel), label, kBsVolumeLabelSize);
        labelTaken = true;
    }
    TakeIdentity(drive->BootAreaAsFound, fat32, bs, &serialTaken, &labelTaken);
    if (!fat32 || (serialTaken && labelTaken)) return;
    uint8_t* backup = nullptr;
    if (AllocGroup({Slot(backup, kSectorSize)}) != 0) return;
    if (ReadSectors(drive, kFat32BackupBootNumber, 1, backup) == 0)
        TakeIdentity(backup, true, bs, &serialTaken, &labelTaken);
    FreeGroup({backup});
}

}  // namespace

uint16_t FatSizeForVolume1216(uint32_t totalSectors, uint32_t sectorsPerCluster, uint8_t systemId) {
    if (sectorsPerCluster == 0) return 0;
    const uint32_t t = totalSectors - kSectorsBeforeData;
    uint32_t k = t / sectorsPerCluster + (t % sectorsPerCluster != 0 ? 1u : 0u);
    if (systemId == kIdFat12)
        return static_cast<uint16_t>(k / kFat12EntriesPerSector + (k % kFat12EntriesPerSector != 0 ? 1u : 0u));
    k -= ((k / kFat16EntriesPerSector) * 2u) / sectorsPerCluster;
    return static_cast<uint16_t>(k / kFat16EntriesPerSector + (k % kFat16EntriesPerSector != 0 ? 1u : 0u));
}

uint16_t RebuildDos5BootSector(LogicalDrive* drive) {
    const EntryFacts entry = OwnEntry(drive);
    uint8_t* bs = drive->BootArea;
    PutFat1216Start(drive, entry, kOemDos5);
    PutBytes(bs, kBsJump, kJumpDos5);
    PutBytes(bs, kBs16BootCode, Dos5BootProgram());
    PutText(bs, kBsDosIoSysName, kIoSysName);
    PutText(bs, kBsDosMsdosSysName, kMsdosSysName);

    const bool fat12 = entry.systemId == kIdFat12;
    PutText(bs, kBs16FsType, fat12 ? kFsTypeFat12 : kFsTypeFat16);
    const uint8_t c = ClusterSizeFor(entry.total, fat12 ? kFat12FirstClusterSize : kFat16FirstClusterSize,
                                     fat12 ? kFat12ClusterLimit : kFat16ClusterLimit);
    const VolumeShape rules{kReservedFat1216, kFatCount, FatSizeForVolume1216(entry.total, c, entry.systemId),
                            c, kRebuiltRootEntries, 0, entry.total};
    const LayoutChoice choice = PutConfirmedLayout(drive, rules, entry.total, false);
    if (choice.rootInDoubt) return 0;
    KeepVolumeIdentity(drive, choice.shape, false);
    return static_cast<uint16_t>(choice.shape.fatSectors);
}

bool CarriesAnotherBootProgram(const LogicalDrive* drive, bool fat32) {
    if (!drive) return false;
    const uint8_t* found = drive->BootAreaAsFound;
    const unsigned code = fat32 ? kBs32BootCode : kBs16BootCode;
    if (Get16(found, kBsSignature) != kBsSignatureWord) return false;
    unsigned target = 0;
    if (found[kBsJump] == kJumpShort && found[kBsJump + 2] == kNop && found[kBsJump + 1] < 0x80)
        target = 2u + found[kBsJump + 1];
    else if (found[kBsJump] == kJumpNear)
        target = 3u + Get16(found, kBsJump + 1);
    if (target < code || target >= kBsSignature) return false;
    const auto names = [&](unsigned at) { return std::memcmp(found + at, kIoSysName, kBsSystemNameSize) == 0; };
    return !names(kBsDosIoSysName) && !names(kBsWinIoSysName);
}

int RebuildWin95BootSector(LogicalDrive* drive) {
    const EntryFacts entry = OwnEntry(drive);
    uint8_t* bs = drive->BootArea;
    PutFat1216Start(drive, entry, kOemWin95);
    PutText(bs, kBsWinIoSysName, kIoSysName);
    PutText(bs, kBsWinMsdosSysName, kMsdosSysName);
    PutText(bs, kBs16FsType, kFsTypeFat16);

    const uint8_t c = ClusterSizeFor(entry.total, kFat16FirstClusterSize, kFat16ClusterLimit);
    Put8(bs, kBsSectorsPerCluster, c);
    const VolumeShape rules{kReservedFat1216, kFatCount, FatSizeForVolume16(drive), c, kRebuiltRootEntries, 0,
                            entry.total};
    const LayoutChoice choice = PutConfirmedLayout(drive, rules, entry.total, false);
    if (choice.rootInDoubt) return -1;
    KeepVolumeIdentity(drive, choice.shape, false);

    // Only the first drive receives boot code, of the kind the operator
    // picks; any other gets the jump alone, which every FAT reader expects.
    // A drive whose own program stays (RebuildBootArea) is not asked.
    if (drive->LetterIndex != kDriveC || CarriesAnotherBootProgram(drive, false)) {
        PutBytes(bs, kBsJump, kJumpDos5);
        return 0;
    }
    if (ProcessGeneralMessages(kMsgWhichBootCode, MsgAsk, YesSpotList(kMsgWhichBootCode)) == 0) {
        PutBytes(bs, kBsJump, kJumpDos5);
        PutBytes(bs, kBsBootMarker, kMarkerWin95A);
        PutBytes(bs, kBs16BootCode, Win95BootProgramA());
        PutBytes(bs, kBsDosMsdosSysName, Win95BootProgramATail());
    } else {
        PutBytes(bs, kBsJump, kJumpWin95B);
        PutBytes(bs, kBsBootMarker, kMarkerWin95B);
        PutBytes(bs, kBs16BootCode, Win95BootProgramB());
        PutText(bs, kBsDosMsdosSysName, kWinbootSysName);
    }
    return 0;
}

int RebuildFat32BootArea(LogicalDrive* drive) {
    const EntryFacts entry = OwnEntry(drive);
    uint8_t* bs = drive->BootArea;
    uint8_t* info = bs + kBootAreaFsInfo;
    uint8_t* third = bs + kBootAreaThird;
    std::memset(bs, 0, kBootAreaSize);

    PutBytes(bs, kBsJump, kJumpFat32);
    PutText(bs, kBsOemName, kOemFat32);
    PutFixedValues(drive, entry, true);
    Put16(bs, kBsReservedSectors, kReservedFat32);
    Put16(bs, kBsRootEntries, 0);
    Put16(bs, kBsTotalSectors16, 0);
    Put16(bs, kBsFatLength16, 0);
    Put16(bs, kBs32Flags, 0);
    Put16(bs, kBs32Version, 0);
    Put32(bs, kBs32RootCluster, kFat32RootCluster);
    Put16(bs, kBs32InfoSector, kFat32InfoSectorNumber);
    Put16(bs, kBs32BackupBoot, kFat32BackupBootNumber);
    PutText(bs, kBs32FsType, kFsTypeFat32);
    PutBytes(bs, kBs32BootCode, Fat32BootProgramFirst());
    PutText(bs, kBsWinIoSysName, kIoSysName);
    PutText(bs, kBsWinMsdosSysName, kMsdosSysName);
    PutBytes(bs, kBsBootMarker, kMarkerFat32);
    PutText(bs, kBsDosMsdosSysName, kWinbootSysName);

    Put32(info, kFsiLeadSig, kFsiLeadSigValue);
    Put32(info, kFsiStructSig, kFsiStructSigValue);
    PutBytes(info, kFsiTrailer, kBsTrailerBytes);
    PutBytes(third, 0, Fat32BootProgramThird());
    PutBytes(third, kBsTrailer, kBsTrailerBytes);

    const uint8_t c = LookupSectorsPerCluster(entry.total, Fat32ClusterTable);
    const VolumeShape rules{kReservedFat32, kFatCount, FatSizeForVolume32(entry.total, c), c, 0,
                            kFat32RootCluster, entry.total};
    const LayoutChoice choice = PutConfirmedLayout(drive, rules, entry.total, true);
    // A reserved area too small for the backup (or the FSInfo sector) names none.
    if (choice.shape.reserved < kFat32BackupRoom) Put16(bs, kBs32BackupBoot, kFat32NoBackupBoot);
    if (choice.shape.reserved <= kFat32InfoSectorNumber) Put16(bs, kBs32InfoSector, kFat32NoBackupBoot);
    KeepVolumeIdentity(drive, choice.shape, true);

    // The free-cluster figures are recorded when STEP 5 writes the FAT; until
    // then the FSInfo sector claims none.
    Put32(info, kFsiFreeCount, kFsiUnknown);
    Put32(info, kFsiNextFree, kFsiUnknown);
    return 0;
}

bool BootAreaLeftInDoubt(const LogicalDrive* drive) {
    constexpr StatusWord verdicts = StatusRepairPending | StatusDamaged | StatusClean;
    return drive && (drive->FatStatus & FatNotExamined) && (drive->BootStatus & verdicts) == 0 &&
           (drive->BootStatus & BootFamilyAgainstFat) == 0 && (drive->BootStatus & StatusFindingsMask) != 0;
}

int RebuildBootArea(LogicalDrive* drive) {
    if (!drive) return 0;
    if (drive->FileSystemType != FsStdDos && drive->FileSystemType != FsWin95 && drive->FileSystemType != FsFat32)
        drive->FileSystemType = FsWin95;
    int built = 0;
    switch (drive->FileSystemType) {
        case FsStdDos: built = RebuildDos5BootSector(drive) != 0 ? 0 : -1; break;
        case FsWin95: built = RebuildWin95BootSector(drive); break;
        default: built = RebuildFat32BootArea(drive); break;
    }
    // A root whose end the disk does not show: the sector stays as found,
    // with its findings and no verdict, and the FAT is not examined, since
    // no place of its clusters is known.
    if (built != 0) {
        std::memcpy(drive->BootArea, drive->BootAreaAsFound, kBootAreaSize);
        drive->BootStatus &= StatusFindingsMask;
        drive->FatStatus = FatNotExamined;
        return -1;
    }
    // Another system's boot program goes back over ours: the rebuild mends
    // the fields, and a disk that booted that system still boots it.
    const bool fat32 = drive->FileSystemType == FsFat32;
    if (CarriesAnotherBootProgram(drive, fat32)) {
        const unsigned code = fat32 ? kBs32BootCode : kBs16BootCode;
        uint8_t* bs = drive->BootArea;
        const uint8_t* found = drive->BootAreaAsFound;
        std::memcpy(bs + kBsJump, found + kBsJump, kBsOemName + kBsOemNameSize - kBsJump);
        std::memcpy(bs + code, found + code, kBsSignature - code);
        if (fat32) std::memcpy(bs + kBootAreaThird, found + kBootAreaThird, kSectorSize);
    }
    drive->BootStatus = (drive->BootStatus & ~StatusDamaged) | StatusRepairPending;
    return 0;
}
