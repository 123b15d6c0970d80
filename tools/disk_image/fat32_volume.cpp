// FAT32 volumes: layout by the size rules the repair program checks, and the
// three-sector boot area with its FSInfo sector.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/boot_sector_layout.h"
#include "fat/fat32_layout.h"
#include "tools/disk_image/boot_program.h"
#include "tools/disk_image/build_error.h"
#include "tools/disk_image/fat_volume.h"

namespace diskimage {

namespace {

// Sizes a FAT32 volume and fills its boot area in a caller's buffer, leaving the image itself
// alone. PlanFat32 picks the cluster size from the volume size, estimates the FAT length by the
// repair program's rule and lengthens it when it cannot cover the clusters. MakeFat32BootArea
// turns that layout into sector bytes. It needs the free-cluster count as well, so FatVolume plans
// at construction but calls it only from Finish, after the clusters have been handed out.
struct ClusterRow {
    uint32_t limit;
    uint8_t sectorsPerCluster;
};
// Rows must ascend, because the first limit above the size wins. Below 0x82000 sectors (260 MB) a
// cluster is one sector; a 512 MB volume of 1048576 sectors falls in the second row and gets 8.
constexpr ClusterRow kFat32Rows[] = {{0x82000, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}};

// Sectors per FAT the repair program gives a rebuilt FAT32 boot area.
uint32_t Fat32LengthRule(uint32_t total, uint32_t spc) {
    // 32 is the default reserved area. It is taken off even when the form asks for another size.
    uint32_t t = total - 32;
    uint32_t k = t / spc + (t % spc ? 1 : 0);
    // Takes off the clusters displaced by one FAT copy of about k / 128 sectors; the FAT16 rule
    // counts two.
    k -= (k / 128) / spc;
    // For 1048576 sectors at 8 per cluster, k starts at 131068, loses 1023 / 8 = 127 to become
    // 130941, and rounds up to 1023 sectors of 128 entries.
    return k / 128 + (k % 128 ? 1 : 0);
}

// Text longer than `width` is cut and shorter text is filled up with spaces, as the fixed-width
// boot sector fields need.
void PutText(uint8_t* p, unsigned off, const std::string& text, size_t width) {
    std::memset(p + off, ' ', width);
    std::memcpy(p + off, text.data(), std::min(text.size(), width));
}

}  // namespace

// From 67108864 sectors (32 GB) up no row matches, and clusters have 64 sectors.
uint8_t Fat32SectorsPerCluster(uint32_t totalSectors) {
    for (const ClusterRow& row : kFat32Rows) {
        if (totalSectors < row.limit) return row.sectorsPerCluster;
    }
    return 64;
}

VolumeLayout PlanFat32(const VolumeParams& params) {
    VolumeLayout l;
    l.fat32 = true;
    l.totalSectors = params.totalSectors;
    l.sectorsPerCluster = Fat32SectorsPerCluster(params.totalSectors);
    const VolumeForm& form = params.form;
    l.reservedSectors = form.reservedSectors ? form.reservedSectors : kFat32ReservedSectors;
    l.fatCount = form.fatCount;
    l.rootCluster = kFat32RootCluster;
    // The FATs start right after the reserved sectors. With only 8 of them, the first FAT sector
    // would overwrite the last backup sector, number 8. Root entries are refused because the FAT32
    // root is an ordinary cluster chain.
    if (l.reservedSectors < kFat32BackupBootNumber + kBootAreaSectors || l.reservedSectors > 0xFFFF ||
        l.fatCount < 1 || l.fatCount > 2 || form.rootEntries != 0) {
        throw BuildError("a FAT32 volume takes 9 to 65535 reserved sectors (its backup lies at 6 to 8), one or "
                         "two FATs and no fixed root");
    }
    // A coarse floor that also keeps `total - 32` from wrapping. The cluster and FAT checks
    // further down set the finer limits.
    if (params.totalSectors < 70000) {
        throw BuildError("a FAT32 volume of " + std::to_string(params.totalSectors) + " sectors is too small");
    }
    l.fatLength = Fat32LengthRule(params.totalSectors, l.sectorsPerCluster) + form.extraFatSectors;
    for (int bound = 0; bound < 4; ++bound) {
        // With no fixed root directory, cluster 2 follows the last FAT copy directly.
        l.dataStart = l.reservedSectors + l.fatCount * l.fatLength;
        l.clusterCount = (l.totalSectors - l.dataStart) / l.sectorsPerCluster;
        // In the 1048576-sector case data starts at 32 + 2 * 1023 = 2078, leaving 130812 clusters.
        // They need 130814 entries and the FAT holds 130944, so the first pass ends the loop.
        if (l.fatLength * kFat32EntriesPerSector >= l.clusterCount + 2) break;
        ++l.fatLength;
    }
    if (l.fatLength * kFat32EntriesPerSector < l.clusterCount + 2) {
        throw BuildError("no FAT32 FAT size fits a volume of " + std::to_string(params.totalSectors) + " sectors");
    }
    if (l.clusterCount < kFat32MinClusters) {
        throw BuildError("a FAT32 volume of " + std::to_string(params.totalSectors) + " sectors would have only " +
                         std::to_string(l.clusterCount) + " clusters");
    }
    // At 128 entries per sector the FAT needs 512 sectors to pass: 511 hold 65408 entries, 512
    // hold 65536.
    if (!params.allowUnhealthy && l.fatLength * kFat32EntriesPerSector < 65526) {
        throw BuildError("the FAT of this FAT32 volume is too small for the repair program");
    }
    return l;
}

void MakeFat32BootArea(const VolumeParams& params, const VolumeLayout& layout, uint32_t freeClusters,
                       uint32_t nextFreeHint, uint8_t* area) {
    // Clearing also leaves the 16-bit sector total, the 16-bit FAT length and the root entry count
    // at zero. Those zeros tell a reader to use the 32-bit fields set below.
    std::memset(area, 0, kBootAreaSectors * kBsSectorBytes);
    uint8_t* s = area;
    std::memcpy(s + kBsJump, kJumpFat32, kBsJumpSize);
    PutText(s, kBsOemName, "MSWIN4.1", kBsOemNameSize);
    Put16(s, kBsBytesPerSector, kBsSectorBytes);
    Put8(s, kBsSectorsPerCluster, layout.sectorsPerCluster);
    Put16(s, kBsReservedSectors, static_cast<uint16_t>(layout.reservedSectors));
    Put8(s, kBsFatCount, static_cast<uint8_t>(layout.fatCount));
    Put8(s, kBsMedia, kBsMediaFixedDisk);
    Put16(s, kBsSectorsPerTrack, static_cast<uint16_t>(params.geometry.sectorsPerTrack));
    Put16(s, kBsHeads, static_cast<uint16_t>(params.geometry.heads));
    Put32(s, kBsHiddenSectors, params.hiddenSectors);
    Put32(s, kBsTotalSectors32, layout.totalSectors);
    Put32(s, kBs32FatLength, layout.fatLength);
    Put32(s, kBs32RootCluster, layout.rootCluster);
    // Both sector numbers count from the start of the volume, not of the disk.
    Put16(s, kBs32InfoSector, kFat32InfoSectorNumber);
    Put16(s, kBs32BackupBoot, kFat32BackupBootNumber);
    Put8(s, kBs32DriveNumber, kBsFirstHardDisk);
    Put8(s, kBs32Signature, kBsExtSignature);
    Put32(s, kBs32VolumeId, params.serial);
    PutText(s, kBs32VolumeLabel, params.label, kBsVolumeLabelSize);
    PutText(s, kBs32FsType, "FAT32", kBsFsTypeSize);
    std::span<const uint8_t> code = VolumeBootProgram();
    // Checked before the copy, since longer code would run into the system names written after it.
    if (kBs32BootCode + code.size() > kBsWinIoSysName) {
        throw BuildError("the boot program does not fit the boot sector");
    }
    std::memcpy(s + kBs32BootCode, code.data(), code.size());
    std::memcpy(s + kBsWinIoSysName, kIoSysName, kBsSystemNameSize);
    std::memcpy(s + kBsWinMsdosSysName, kMsdosSysName, kBsSystemNameSize);
    std::memcpy(s + kBsBootMarker, kMarkerFat32, 3);
    std::memcpy(s + kBsDosMsdosSysName, kWinbootSysName, kBsSystemNameSize);

    uint8_t* info = area + kBootAreaFsInfo;
    Put32(info, kFsiLeadSig, kFsiLeadSigValue);
    Put32(info, kFsiStructSig, kFsiStructSigValue);
    // Stored as given, so the caller must count after its last allocation for FSInfo to agree with
    // the FAT.
    Put32(info, kFsiFreeCount, freeClusters);
    Put32(info, kFsiNextFree, nextFreeHint);
    // The third sector carries nothing but this trailer, yet it needs it like the other two.
    for (unsigned i = 0; i < kBootAreaSectors; ++i) {
        std::memcpy(area + i * kBsSectorBytes + kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
    }
}

}  // namespace diskimage
