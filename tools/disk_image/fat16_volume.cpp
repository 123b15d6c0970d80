// FAT16 volumes: layout by the size rules the repair program checks, and the
// DOS 5 and Windows 95 boot sectors.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/boot_sector_layout.h"
#include "fat/fat16_layout.h"
#include "tools/disk_image/boot_program.h"
#include "tools/disk_image/build_error.h"
#include "tools/disk_image/fat_volume.h"

namespace diskimage {

namespace {

// Volumes below each limit use the given sectors per cluster; 64 beyond.
struct ClusterRow {
    uint32_t limit;
    uint8_t sectorsPerCluster;
};
// Rows must ascend, because the first limit above the size wins. A volume of exactly 0x40000
// sectors (128 MB) is past the first row and gets 8 sectors per cluster.
constexpr ClusterRow kFat16Rows[] = {{0x40000, 4}, {0x80000, 8}, {0x100000, 16}, {0x200000, 32}, {0x400000, 64}};

// Sectors per FAT the repair program gives a rebuilt FAT16 boot sector.
uint32_t Fat16LengthRule(uint32_t total, uint32_t spc) {
    // 33 is the default single reserved sector plus the 32 sectors of a 512-entry root. It stays
    // fixed for other forms; PlanFat16 lengthens the FAT afterwards if the result is short.
    uint32_t t = total - 33;
    uint32_t k = t / spc + (t % spc ? 1 : 0);
    // Takes off the clusters displaced by the two FAT copies, each about k / 256 sectors long.
    k -= (2 * (k / 256)) / spc;
    // Rounds up to whole sectors of 256 entries. For 409600 sectors at 8 per cluster, k starts at
    // 51196, loses 2 * 199 / 8 = 49 to become 51147, and gives 200 sectors.
    return k / 256 + (k % 256 ? 1 : 0);
}

// Pads with spaces and cuts longer text at `width`, so the next field stays intact. No terminator
// is written.
void PutText(uint8_t* p, unsigned off, const std::string& text, size_t width) {
    std::memset(p + off, ' ', width);
    std::memcpy(p + off, text.data(), std::min(text.size(), width));
}

}  // namespace

// Sizes past the last row also get 64. PlanFat16 then refuses them if the cluster count leaves the
// FAT16 range.
uint8_t Fat16SectorsPerCluster(uint32_t totalSectors) {
    for (const ClusterRow& row : kFat16Rows) {
        if (totalSectors < row.limit) return row.sectorsPerCluster;
    }
    return 64;
}

// Settles the sizes in order of dependence: cluster size, reserved area and root first, then the
// FAT length, which both decides and depends on the number of data clusters.
VolumeLayout PlanFat16(const VolumeParams& params) {
    const VolumeForm& form = params.form;
    VolumeLayout l;
    l.totalSectors = params.totalSectors;
    l.sectorsPerCluster = Fat16SectorsPerCluster(params.totalSectors);
    l.reservedSectors = form.reservedSectors ? form.reservedSectors : kFat16ReservedSectors;
    l.fatCount = form.fatCount;
    l.rootEntries = form.rootEntries ? form.rootEntries : kFat16RootEntries;
    // The reserved and root counts go into 16-bit boot sector fields. A sector holds 16 directory
    // entries of 32 bytes, so other root sizes would end inside a sector.
    if (l.reservedSectors > 0xFFFF || l.fatCount < 1 || l.fatCount > 2 || l.rootEntries % 16 != 0 ||
        l.rootEntries > 0xFFF0) {
        throw BuildError("a FAT16 volume takes up to 65535 reserved sectors, one or two FATs and a root of a "
                         "multiple of 16 entries up to 65520");
    }
    l.rootSectors = l.rootEntries / 16;
    // Asks for at least one sector per FAT of two and 4085 clusters of the smallest size, 4
    // sectors. With the defaults that is 16375 sectors, and it keeps `total - 33` from wrapping in
    // the length rule.
    if (params.totalSectors < l.reservedSectors + 2 + l.rootSectors + 4 * 4085) {
        throw BuildError("a FAT16 volume of " + std::to_string(params.totalSectors) + " sectors is too small");
    }
    l.fatLength = Fat16LengthRule(params.totalSectors, l.sectorsPerCluster) + form.extraFatSectors;
    // A longer FAT moves the data start and so lowers the cluster count. Each pass therefore
    // recomputes both before testing the fit.
    for (int bound = 0; bound < 4; ++bound) {
        l.rootStart = l.reservedSectors + l.fatCount * l.fatLength;
        l.dataStart = l.rootStart + l.rootSectors;
        l.clusterCount = (l.totalSectors - l.dataStart) / l.sectorsPerCluster;
        // The extra 2 are entries 0 and 1, which belong to no cluster. In the 409600-sector case
        // data starts at sector 433, leaving 51145 clusters; they need 51147 entries and 200
        // sectors hold 51200.
        if (l.fatLength * kFat16EntriesPerSector >= l.clusterCount + 2) break;
        ++l.fatLength;  // the rule left no room for the last entries
    }
    if (l.fatLength * kFat16EntriesPerSector < l.clusterCount + 2 || l.fatLength > 0xFFFF) {
        throw BuildError("no FAT16 FAT size fits a volume of " + std::to_string(params.totalSectors) + " sectors");
    }
    // Drivers tell the FAT type from the cluster count, so a count outside this range would have
    // the volume read as FAT12 or FAT32.
    if (l.clusterCount >= kFat16ClusterLimit || l.clusterCount < kFat12ClusterLimit) {
        throw BuildError("a FAT16 volume of " + std::to_string(params.totalSectors) + " sectors would have " +
                         std::to_string(l.clusterCount) + " clusters, outside 4085-65524");
    }
    if (!params.allowUnhealthy && params.totalSectors < kFat16Rows[0].limit) {
        throw BuildError("a FAT16 volume below 262144 sectors gets 4 sectors per cluster, which the repair "
                         "program calls damaged (allow it with --allow-unhealthy)");
    }
    return l;
}

// Expects a layout from PlanFat16, whose limits let the casts to 16 bits keep their values. `s`
// must have room for a full sector.
void MakeFat16BootSector(const VolumeParams& params, const VolumeLayout& layout, uint8_t* s) {
    std::memset(s, 0, kBsSectorBytes);
    bool dos5 = params.kind == VolumeKind::Fat16Dos5;
    bool kindB = params.kind == VolumeKind::Fat16Win95B;
    // The jump decides where the code must lie: EB 3C lands at 0x3E and EB 3E at 0x40, hence the
    // two extra bytes for 95B below.
    std::memcpy(s + kBsJump, kindB ? kJumpWin95B : kJumpDos5, kBsJumpSize);
    PutText(s, kBsOemName, dos5 ? "MSDOS5.0" : "MSWIN4.0", kBsOemNameSize);
    Put16(s, kBsBytesPerSector, kBsSectorBytes);
    Put8(s, kBsSectorsPerCluster, layout.sectorsPerCluster);
    Put16(s, kBsReservedSectors, static_cast<uint16_t>(layout.reservedSectors));
    Put8(s, kBsFatCount, static_cast<uint8_t>(layout.fatCount));
    Put16(s, kBsRootEntries, static_cast<uint16_t>(layout.rootEntries));
    // Only one size field is filled and the other stays zero from the memset. 65535 sectors still
    // fit the 16-bit field; 65536 go into the 32-bit one.
    if (layout.totalSectors > 0xFFFF) {
        Put32(s, kBsTotalSectors32, layout.totalSectors);
    } else {
        Put16(s, kBsTotalSectors16, static_cast<uint16_t>(layout.totalSectors));
    }
    Put8(s, kBsMedia, kBsMediaFixedDisk);
    Put16(s, kBsFatLength16, static_cast<uint16_t>(layout.fatLength));
    Put16(s, kBsSectorsPerTrack, static_cast<uint16_t>(params.geometry.sectorsPerTrack));
    Put16(s, kBsHeads, static_cast<uint16_t>(params.geometry.heads));
    Put32(s, kBsHiddenSectors, params.hiddenSectors);
    Put8(s, kBs16DriveNumber, kBsFirstHardDisk);
    Put8(s, kBs16Signature, kBsExtSignature);
    Put32(s, kBs16VolumeId, params.serial);
    PutText(s, kBs16VolumeLabel, params.label, kBsVolumeLabelSize);
    PutText(s, kBs16FsType, "FAT16", kBsFsTypeSize);

    // The program starts at the jump's target.
    unsigned codeAt = kindB ? kBs16BootCode + 2 : kBs16BootCode;
    // The code has to end before the first system name, which comes earlier on the Windows kinds
    // (0x1D8) than on DOS 5 (0x1E6).
    unsigned codeEnd = dos5 ? kBsDosIoSysName : kBsWinIoSysName;
    std::span<const uint8_t> code = VolumeBootProgram();
    if (codeAt + code.size() > codeEnd) throw BuildError("the boot program does not fit the boot sector");
    std::memcpy(s + codeAt, code.data(), code.size());

    if (dos5) {
        std::memcpy(s + kBsDosIoSysName, kIoSysName, kBsSystemNameSize);
        std::memcpy(s + kBsDosMsdosSysName, kMsdosSysName, kBsSystemNameSize);
    } else {
        std::memcpy(s + kBsWinIoSysName, kIoSysName, kBsSystemNameSize);
        std::memcpy(s + kBsWinMsdosSysName, kMsdosSysName, kBsSystemNameSize);
        std::memcpy(s + kBsBootMarker, kindB ? kMarkerWin95B : kMarkerWin95A, 3);
        // The third name uses the slot at 0x1F1 that DOS 5 gives its second name. The Windows
        // names end at 0x1ED, so they do not overlap it.
        if (kindB) std::memcpy(s + kBsDosMsdosSysName, kWinbootSysName, kBsSystemNameSize);
    }
    std::memcpy(s + kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
}

}  // namespace diskimage
