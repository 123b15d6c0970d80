// CHS arithmetic of the test-disk builder.
#include "tools/disk_image/geometry.h"

#include <string>

#include "core/byte_order.h"
#include "tools/disk_image/build_error.h"

namespace diskimage {

// Validates disk geometries and converts between cylinder/head/sector addresses and linear sector
// numbers. The conversions divide by heads and sectors per track, so a geometry has to pass
// CheckGeometry first. PutEntryChs builds on LbaToChs and PackCylSec to store an address in a
// partition entry.
void CheckGeometry(const DiskGeometry& g) {
    if (g.cylinders < 1 || g.cylinders > kMaxCylinders || g.heads < 1 || g.heads > 255 ||
        g.sectorsPerTrack < 1 || g.sectorsPerTrack > 63) {
        throw BuildError("geometry " + std::to_string(g.cylinders) + "/" + std::to_string(g.heads) + "/" +
                         std::to_string(g.sectorsPerTrack) +
                         " is outside 1-1024 cylinders, 1-255 heads, 1-63 sectors");
    }
}

uint32_t ChsToLba(const DiskGeometry& g, const Chs& chs) {
    // Sectors count from 1, hence the final minus 1: with 16 heads and 63 sectors, 1/0/1 gives (1
    // * 16 + 0) * 63 + 1 - 1 = 1008.
    return (chs.cylinder * g.heads + chs.head) * g.sectorsPerTrack + chs.sector - 1;
}

Chs LbaToChs(const DiskGeometry& g, uint32_t lba) {
    Chs chs;
    chs.cylinder = lba / g.SectorsPerCylinder();
    uint32_t rest = lba % g.SectorsPerCylinder();
    chs.head = rest / g.sectorsPerTrack;
    chs.sector = rest % g.sectorsPerTrack + 1;
    return chs;
}

uint16_t PackCylSec(uint32_t cylinder, uint32_t sector) {
    // Cylinder 811 (0x32B) with sector 63 packs to 0x2B00 | 0xC0 | 0x3F = 0x2BFF.
    return static_cast<uint16_t>(((cylinder & 0xFF) << 8) | ((cylinder & 0x300) >> 2) | (sector & 0x3F));
}

void PutEntryChs(uint8_t* entry, unsigned headOffset, unsigned cylSecOffset, const DiskGeometry& g,
                 uint32_t lba) {
    Chs chs = LbaToChs(g, lba);
    // Without the clamp, PackCylSec would drop the bits above bit 9 and store cylinder 1024 as 0.
    if (chs.cylinder >= kMaxCylinders) chs = Chs{kMaxCylinders - 1, g.heads - 1, g.sectorsPerTrack};
    Put8(entry, headOffset, static_cast<uint8_t>(chs.head));
    Put16(entry, cylSecOffset, PackCylSec(chs.cylinder, chs.sector));
}

}  // namespace diskimage
