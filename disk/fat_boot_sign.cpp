// A FAT boot sector told by its jump, its BPB and its trailer alone, so that
// a volume is found wherever it starts and however many sectors it reserves.
#include "disk/fat_boot_sign.h"

#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"

namespace {

constexpr uint8_t kMaxClusterSectors = 128;
constexpr uint8_t kLowestMedia = 0xF0;

}  // namespace

bool HoldsFatVolume(const uint8_t* bs, uint64_t maxSectors, uint32_t* volumeSectors) {
    if (bs[kPartSignatureOffset] != 0x55 || bs[kPartSignatureOffset + 1] != 0xAA) return false;
    if (bs[kBsJump] != 0xEB && bs[kBsJump] != 0xE9) return false;
    if (Get16(bs, kBsBytesPerSector) != kBsSectorBytes) return false;
    const uint8_t cluster = Get8(bs, kBsSectorsPerCluster);
    if (cluster == 0 || cluster > kMaxClusterSectors || (cluster & (cluster - 1)) != 0) return false;
    if (Get16(bs, kBsReservedSectors) == 0) return false;
    const uint8_t fats = Get8(bs, kBsFatCount);
    if (fats < 1 || fats > 2 || Get8(bs, kBsMedia) < kLowestMedia) return false;
    const uint32_t total = BpbTotalSectors(bs);
    if (total == 0 || total > maxSectors) return false;
    if (volumeSectors) *volumeSectors = total;
    return true;
}
