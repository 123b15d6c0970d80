// Cluster placing and the final writing of a FAT volume.
#include "tools/disk_image/fat_volume.h"

#include <algorithm>
#include <array>

#include "core/boot_sector_layout.h"
#include "fat/fat16_layout.h"
#include "fat/fat32_layout.h"
#include "tools/disk_image/build_error.h"

namespace diskimage {

namespace {
// Keeps a volume's FAT in memory while cluster data goes straight to the image. The constructor
// plans the layout and sets the two reserved entries, AllocateChain claims and links clusters, and
// WriteChain fills them with data. Finish writes the boot area and FAT copies, so it has to come
// after the last allocation or SetEntry; later changes would stay in memory. The image is held by
// reference and must outlive the FatVolume.
struct KindName {
    VolumeKind kind;
    const char* name;
};
// Serves both directions of the name conversion. A kind without a row here would be named "?" and
// could not be parsed.
constexpr KindName kKindNames[] = {{VolumeKind::Fat16Dos5, "fat16-dos5"},
                                   {VolumeKind::Fat16Win95A, "fat16-win95a"},
                                   {VolumeKind::Fat16Win95B, "fat16-win95b"},
                                   {VolumeKind::Fat32, "fat32"}};
}  // namespace

const char* VolumeKindName(VolumeKind kind) {
    for (const KindName& k : kKindNames) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

// The text must match exactly, case included. On failure `*kind` is left untouched.
bool ParseVolumeKind(const std::string& text, VolumeKind* kind) {
    for (const KindName& k : kKindNames) {
        if (text == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

FatVolume::FatVolume(SectorImage& image, uint64_t partitionLba, const VolumeParams& params)
    : image_(image), partitionLba_(partitionLba), params_(params) {
    layout_ = IsFat32(params.kind) ? PlanFat32(params) : PlanFat16(params);
    if (partitionLba + params.totalSectors > image.SectorCount()) {
        throw BuildError("the volume does not fit the image");
    }
    // Two entries more than clusters, so a cluster number is its own index. Zero means free.
    fat_.assign(layout_.clusterCount + 2, 0);
    if (layout_.fat32) {
        fat_[0] = kFat32Entry0;
        fat_[1] = kFat32Entry1;
    } else {
        fat_[0] = kFat16Entry0;
        fat_[1] = kFat16Entry1;
    }
}

uint32_t FatVolume::EndOfChain() const { return layout_.fat32 ? kFat32Eoc : kFat16Eoc; }

uint32_t FatVolume::FreeClusters() const {
    return static_cast<uint32_t>(std::count(fat_.begin() + 2, fat_.end(), 0u));
}

// Scans upwards from nextFree_, first marking each cluster as taken and then linking them. A count
// of 0 gives an empty chain and leaves nextFree_ alone.
std::vector<uint32_t> FatVolume::AllocateChain(uint32_t count, bool fragmented) {
    std::vector<uint32_t> chain;
    uint32_t c = nextFree_;
    uint32_t last = layout_.clusterCount + 1;
    while (chain.size() < count) {
        while (c <= last && fat_[c] != 0) ++c;
        if (c > last) throw BuildError("the volume is full");
        chain.push_back(c);
        fat_[c] = EndOfChain();  // taken; linked below
        // Fragmented chains skip one cluster after each piece: three clusters on an empty volume
        // are 2, 4 and 6.
        c += fragmented ? 2 : 1;
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) fat_[chain[i]] = chain[i + 1];
    // A fragmented chain leaves the start where it was, so later chains fill its gaps. After 2, 4,
    // 6 a plain chain of three gets 3, 5 and 7.
    if (!fragmented && !chain.empty()) nextFree_ = chain.back() + 1;
    // Keeps the highest cluster handed out, which a later chain filling gaps must not lower.
    // Finish uses it as the FAT32 hint.
    for (uint32_t x : chain) lastAllocated_ = std::max(lastAllocated_, x);
    return chain;
}

// Data starts at cluster 2; a smaller number would wrap. With the partition at 63, data at 433 and
// 8 sectors per cluster, cluster 5 starts at 63 + 433 + 24 = 520.
uint64_t FatVolume::ClusterLba(uint32_t cluster) const {
    return partitionLba_ + layout_.dataStart + uint64_t{cluster - 2} * layout_.sectorsPerCluster;
}

// Covers the whole chain, even past the end of `data`. Data longer than the chain is not written,
// so the caller must allocate enough clusters.
void FatVolume::WriteChain(const std::vector<uint32_t>& chain, std::span<const uint8_t> data) {
    size_t pos = 0;
    for (uint32_t c : chain) {
        for (uint32_t s = 0; s < layout_.sectorsPerCluster; ++s) {
            SectorBytes sector{};
            if (pos < data.size()) {
                size_t n = std::min<size_t>(kSectorBytes, data.size() - pos);
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), n, sector.begin());
            }
            pos += kSectorBytes;
            image_.Write(ClusterLba(c) + s, sector);
        }
    }
}

void FatVolume::WriteRootSector(uint32_t index, const uint8_t* data) {
    if (layout_.fat32 || index >= layout_.rootSectors) throw BuildError("no such root directory sector");
    image_.Write(partitionLba_ + layout_.rootStart + index, data);
}

void FatVolume::Finish() {
    uint64_t base = partitionLba_;
    if (layout_.fat32) {
        std::array<uint8_t, kBootAreaSectors * kSectorBytes> area{};
        // With nothing allocated, lastAllocated_ is 0, which is no data cluster, so the first one
        // stands in.
        uint32_t hint = lastAllocated_ ? lastAllocated_ : kFat32FirstCluster;
        MakeFat32BootArea(params_, layout_, FreeClusters(), hint, area.data());
        for (unsigned i = 0; i < kBootAreaSectors; ++i) {
            image_.Write(base + i, area.data() + i * kSectorBytes);
            image_.Write(base + kFat32BackupBootNumber + i, area.data() + i * kSectorBytes);
        }
    } else {
        SectorBytes boot{};
        MakeFat16BootSector(params_, layout_, boot.data());
        image_.Write(base, boot);
    }
    unsigned width = layout_.fat32 ? kFat32EntryBytes : kFat16EntryBytes;
    unsigned perSector = kSectorBytes / width;
    for (uint32_t i = 0; i < layout_.fatLength; ++i) {
        SectorBytes sector{};
        for (unsigned k = 0; k < perSector; ++k) {
            size_t n = size_t{i} * perSector + k;
            // The FAT can have more room than the volume has clusters. With 51147 entries in 200
            // FAT16 sectors, the last 53 slots stay zero.
            if (n >= fat_.size()) break;
            if (layout_.fat32) {
                Put32(sector.data(), k * 4, fat_[n]);
            } else {
                Put16(sector.data(), k * 2, static_cast<uint16_t>(fat_[n]));
            }
        }
        // The same buffer goes to each copy, so the copies start out identical.
        for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
            image_.Write(base + layout_.reservedSectors + copy * layout_.fatLength + i, sector);
        }
    }
}

}  // namespace diskimage
