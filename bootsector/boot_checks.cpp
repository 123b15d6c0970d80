// The single-field checks of boot-area validation and the FAT32 cluster
// tables they use. Each check looks at the drive's type code where the
// healthy value depends on it; a code other than 16, 32 or 48 is held to
// the FAT12/FAT16 layout and fails the checks that are specific to a code.
#include <algorithm>
#include <iterator>

#include "bootsector/boot_validate.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"

// Judges boot-area fields that ReadBootArea has already put in drive->BootArea. The checks take
// the drive as const and return 0 for a healthy value and -1 otherwise; RunChecks turns each -1
// into its own finding bit. No check relies on another having passed, so each must cope with
// whatever bytes the sector holds. Fat32ClusterTable also gives RebuildFat32BootArea its cluster
// size, so changing a row alters both what is accepted and what the rebuild rules propose.
const ClusterSizeRow Fat32ClusterTable[] = {{0x82000u, 1}, {16777216u, 8}, {33554432u, 16}, {67108864u, 32}, {0, 64}};
const uint8_t ValidClusterSizes[5] = {1, 8, 16, 32, 64};

namespace {

constexpr size_t kMarkerSize = sizeof kMarkerFat32;
constexpr uint32_t kFat32MinEntries = 0xFFF6;  // 65,526: fewer clusters is FAT16
constexpr uint64_t kMaxFat16Sectors = 256;     // 65,536 entries of 2 bytes

bool IsFat32(const LogicalDrive* drive) { return drive->FileSystemType == FsFat32; }

bool Has(const LogicalDrive* drive, unsigned offset, const void* bytes, size_t n) {
    return BytesEqual(drive->BootArea, offset, bytes, n);
}

bool JumpOk(const LogicalDrive* drive) {
    switch (drive->FileSystemType) {
        case FsStdDos: return Has(drive, kBsJump, kJumpDos5, kBsJumpSize);
        case FsWin95:
            // Both jumps are healthy because RebuildWin95BootSector writes one or the other,
            // depending on the boot program chosen.
            return Has(drive, kBsJump, kJumpDos5, kBsJumpSize) || Has(drive, kBsJump, kJumpWin95B, kBsJumpSize);
        case FsFat32: return Has(drive, kBsJump, kJumpFat32, kBsJumpSize);
        default: return false;
    }
}

bool MarkerOk(const LogicalDrive* drive) {
    switch (drive->FileSystemType) {
        // RebuildDos5BootSector writes no marker, so there is nothing to compare for this code.
        case FsStdDos: return true;
        case FsWin95:
            return Has(drive, kBsBootMarker, kMarkerWin95A, kMarkerSize) ||
                   Has(drive, kBsBootMarker, kMarkerWin95B, kMarkerSize);
        case FsFat32: return Has(drive, kBsBootMarker, kMarkerFat32, kMarkerSize);
        default: return false;
    }
}

}  // namespace

int CheckBootCode(const LogicalDrive* drive, BootCodeCheck check) {
    // Code 16 keeps its system names at other offsets than the later types. The builders write to
    // these same places, so both sides must change together.
    const bool dos5 = drive->FileSystemType == FsStdDos;
    bool ok = false;
    switch (check) {
        case BootCodeCheck::Jump: ok = JumpOk(drive); break;
        case BootCodeCheck::Marker: ok = MarkerOk(drive); break;
        case BootCodeCheck::IoSysName:  // "IO      SYS"
            ok = Has(drive, dos5 ? kBsDosIoSysName : kBsWinIoSysName, kIoSysName, kBsSystemNameSize);
            break;
        case BootCodeCheck::MsdosSysName:  // "MSDOS   SYS"
            ok = Has(drive, dos5 ? kBsDosMsdosSysName : kBsWinMsdosSysName, kMsdosSysName, kBsSystemNameSize);
            break;
    }
    return ok ? 0 : -1;
}

// The type code decides only where the label is looked for, not which one is expected: "FAT16" at
// the FAT32 position passes.
int CheckFsLabel(const LogicalDrive* drive) {
    const unsigned at = IsFat32(drive) ? kBs32FsType : kBs16FsType;
    for (const char* label : {"FAT32", "FAT16", "FAT12"})
        if (Has(drive, at, label, kBsFsTypeCompared)) return 0;
    return -1;
}

int CheckClusterSizeForVolume(const LogicalDrive* drive) {
    const ClusterSizeRow* table = IsFat32(drive) ? Fat32ClusterTable : Fat16ClusterTable;
    const uint32_t total = Get32(drive->BootArea, kBsTotalSectors32);
    return Get8(drive->BootArea, kBsSectorsPerCluster) == LookupSectorsPerCluster(total, table) ? 0 : -1;
}

int CheckClusterSizeValue(const LogicalDrive* drive) {
    const uint8_t spc = Get8(drive->BootArea, kBsSectorsPerCluster);
    const auto* end = std::end(ValidClusterSizes);
    return std::find(std::begin(ValidClusterSizes), end, spc) != end ? 0 : -1;
}

int CheckLayoutBounds(const LogicalDrive* drive) {
    const uint8_t* bs = drive->BootArea;
    const bool fat32 = IsFat32(drive);
    const uint32_t partition = Get32(DriveEntry(drive), kPeTotalSectors);
    const uint64_t reserved = Get16(bs, kBsReservedSectors);
    const uint64_t fats = Get8(bs, kBsFatCount);
    const uint64_t perCluster = Get8(bs, kBsSectorsPerCluster);
    const uint64_t fatSectors = fat32 ? Get32(bs, kBs32FatLength) : Get16(bs, kBsFatLength16);
    const uint64_t total = BpbTotalSectorsOf(bs, fat32);
    // Zero fields are rejected first; a zero cluster size would otherwise reach the division in
    // the root check below.
    if (reserved == 0 || fats == 0 || perCluster == 0 || fatSectors == 0 || total == 0) return -1;
    // A partition size of 0 sets no limit. A volume smaller than its partition is accepted.
    if (partition != 0 && total > partition) return -1;
    if (!fat32 && fatSectors > kMaxFat16Sectors) return -1;
    // Sixteen entries fill a sector and a partial sector counts whole: 512 entries give 32
    // sectors, 513 give 33.
    const uint64_t rootSectors = fat32 ? 0 : (uint64_t(Get16(bs, kBsRootEntries)) + 15) / 16;
    if (!fat32 && rootSectors == 0) return -1;
    const uint64_t dataStart = reserved + fats * fatSectors + rootSectors;
    // At least one data sector must remain, which also keeps the unsigned subtraction below from
    // wrapping.
    if (dataStart >= total) return -1;
    if (fat32) {
        const uint64_t root = Get32(bs, kBs32RootCluster);
        // Clusters are numbered from 2, so the last is the count plus 1: 800 data sectors at 8 per
        // cluster make 100 clusters, and root 101 passes while 102 fails.
        if (root < 2 || root > (total - dataStart) / perCluster + 1) return -1;
    }
    return 0;
}

int CheckFat32FatSize(const LogicalDrive* drive) {
    // 128 entries per FAT sector; the product is taken in 32 bits.
    const uint32_t entries = Get32(drive->BootArea, kBs32FatLength) << 7;
    // 512 FAT sectors give 65,536 entries and pass; 511 give 65,408 and fail.
    return entries >= kFat32MinEntries ? 0 : -1;
}
