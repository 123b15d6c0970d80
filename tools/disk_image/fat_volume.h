// A FAT volume under construction: its layout, its FAT held in memory, the
// placing of clusters, and the writing of boot area and FATs to the image.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/disk_image/geometry.h"
#include "tools/disk_image/sector_image.h"

namespace diskimage {

// The boot-sector kinds the builder makes.
enum class VolumeKind {
    Fat16Dos5,    // EB 3C 90, "IO      SYS" at 0x1E6, "MSDOS   SYS" at 0x1F1
    Fat16Win95A,  // EB 3C 90, marker 7F 01 00, system names at 0x1D8 and 0x1E3
    Fat16Win95B,  // EB 3E 90, marker 80 01 00, system names at 0x1D8 and 0x1E3
    Fat32,        // EB 58 90, marker 7E 01 00, FSInfo at 1, backup at 6-8
};
const char* VolumeKindName(VolumeKind kind);            // "fat16-dos5", ...
bool ParseVolumeKind(const std::string& text, VolumeKind* kind);
inline bool IsFat32(VolumeKind kind) { return kind == VolumeKind::Fat32; }

// How a volume's layout departs from the DOS rules, as other formatters make
// volumes; the defaults keep the rules' values.
struct VolumeForm {
    uint32_t reservedSectors = 0;  // 0: 1 on FAT16, 32 on FAT32 (at least 9 there)
    uint32_t rootEntries = 0;      // FAT16 root directory entries, a multiple of 16; 0: 512
    uint32_t extraFatSectors = 0;  // sectors per FAT beyond what the size rule gives
    uint32_t fatCount = 2;         // 1 or 2
};

struct VolumeParams {
    VolumeKind kind = VolumeKind::Fat16Dos5;
    VolumeForm form;
    uint32_t totalSectors = 0;
    uint32_t hiddenSectors = 0;   // the relative-sectors field of the partition entry
    DiskGeometry geometry;
    std::string label = "NO NAME";  // up to 11 characters
    uint32_t serial = 0x1234ABCD;
    bool allowUnhealthy = false;  // build sizes the repair program would call damaged
};

struct VolumeLayout {
    uint32_t totalSectors = 0;
    uint8_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 2;
    uint32_t fatLength = 0;        // sectors per FAT copy
    uint32_t rootStart = 0;        // FAT16: first sector of the fixed root directory
    uint32_t rootEntries = 0;      // FAT16: 512 unless the form says otherwise
    uint32_t rootSectors = 0;      // FAT16: 32 for 512 entries
    uint32_t dataStart = 0;        // first sector of cluster 2
    uint32_t clusterCount = 0;     // data clusters: numbers 2 to clusterCount + 1
    uint32_t rootCluster = 0;      // FAT32: 2
    bool fat32 = false;

    uint32_t ClusterBytes() const { return sectorsPerCluster * kSectorBytes; }
};

// Sectors per cluster by the volume size, as the repair program expects.
uint8_t Fat16SectorsPerCluster(uint32_t totalSectors);
uint8_t Fat32SectorsPerCluster(uint32_t totalSectors);

// Layout of a volume of `params`. Throws BuildError when the size cannot
// hold the FAT type, or when the repair program would call it damaged and
// `allowUnhealthy` is not set.
VolumeLayout PlanFat16(const VolumeParams& params);
VolumeLayout PlanFat32(const VolumeParams& params);

// The boot sector of a FAT16 volume; the three sectors of a FAT32 boot area.
void MakeFat16BootSector(const VolumeParams& params, const VolumeLayout& layout, uint8_t* sector);
void MakeFat32BootArea(const VolumeParams& params, const VolumeLayout& layout, uint32_t freeClusters,
                       uint32_t nextFreeHint, uint8_t* area /* 1536 bytes */);

class FatVolume {
public:
    FatVolume(SectorImage& image, uint64_t partitionLba, const VolumeParams& params);

    const VolumeParams& Params() const { return params_; }
    const VolumeLayout& Layout() const { return layout_; }
    uint64_t PartitionLba() const { return partitionLba_; }

    // Takes `count` free clusters and chains them (end-of-chain on the last).
    // Fragmented chains leave a free cluster between their pieces.
    std::vector<uint32_t> AllocateChain(uint32_t count, bool fragmented);
    uint32_t Entry(uint32_t cluster) const { return fat_.at(cluster); }
    void SetEntry(uint32_t cluster, uint32_t value) { fat_.at(cluster) = value; }
    uint32_t EndOfChain() const;
    uint32_t FreeClusters() const;

    uint64_t ClusterLba(uint32_t cluster) const;  // absolute sector of the cluster's start
    // Writes `data` over the chain, cluster by cluster, zero-padded.
    void WriteChain(const std::vector<uint32_t>& chain, std::span<const uint8_t> data);
    // Writes sector `index` of the fixed FAT16 root directory.
    void WriteRootSector(uint32_t index, const uint8_t* data);

    // Writes the boot area (and FAT32 backup) and every FAT copy.
    void Finish();

private:
    SectorImage& image_;
    uint64_t partitionLba_;
    VolumeParams params_;
    VolumeLayout layout_;
    std::vector<uint32_t> fat_;
    uint32_t nextFree_ = 2;
    uint32_t lastAllocated_ = 0;
};

}  // namespace diskimage
