// Disk geometry of a test image and the CHS arithmetic of partition entries.
#pragma once
#include <cstdint>

namespace diskimage {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kMaxCylinders = 1024;   // a BIOS cylinder word has 10 bits

struct DiskGeometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;

    uint32_t SectorsPerCylinder() const { return heads * sectorsPerTrack; }
    uint64_t TotalSectors() const { return uint64_t{cylinders} * SectorsPerCylinder(); }
};

struct Chs {
    uint32_t cylinder = 0;
    uint32_t head = 0;
    uint32_t sector = 0;  // 1-based
};

// Throws BuildError unless 1-1024 cylinders, 1-255 heads, 1-63 sectors.
void CheckGeometry(const DiskGeometry& g);

uint32_t ChsToLba(const DiskGeometry& g, const Chs& chs);
Chs LbaToChs(const DiskGeometry& g, uint32_t lba);

// BIOS cylinder/sector word: bits 0-5 sector, 6-7 cylinder bits 8-9,
// 8-15 cylinder bits 0-7.
uint16_t PackCylSec(uint32_t cylinder, uint32_t sector);

// Head byte and cylinder/sector word of `lba` as DOS stores them in a
// partition entry: beyond cylinder 1023 the address clamps to the last
// expressible one (cylinder 1023, last head, last sector).
void PutEntryChs(uint8_t* entry, unsigned headOffset, unsigned cylSecOffset, const DiskGeometry& g,
                 uint32_t lba);

}  // namespace diskimage
