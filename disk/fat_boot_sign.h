// The sign of a FAT volume's boot sector, read from its own BPB: what the
// partition searches look for and what no writer may overwrite.
#pragma once
#include <cstdint>

// True when `bootSector` is a FAT boot sector of at most `maxSectors`
// sectors, whatever its reserved sectors; its size goes to `volumeSectors`
// when given.
bool HoldsFatVolume(const uint8_t* bootSector, uint64_t maxSectors, uint32_t* volumeSectors = nullptr);
