// Lays out and writes the master boot record and the chain of extended
// partition sectors of a test disk: a primary partition in MBR entry 0 and,
// for logical drives, an extended partition (id 0x05) in entry 1 covering the
// cylinders after it, one extended partition sector per logical drive.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/disk_image/geometry.h"
#include "tools/disk_image/sector_image.h"

namespace diskimage {

struct PartitionRequest {
    uint32_t cylinders = 0;  // whole cylinders the partition occupies
    uint8_t systemId = 0;
};

// Where one partition ended up.
struct PartitionPlace {
    uint32_t firstCylinder = 0;
    uint32_t cylinders = 0;
    uint32_t tableLba = 0;     // partition sector holding its entry (head 0, sector 1)
    unsigned entryIndex = 0;   // always 0: the data entry comes first
    uint32_t startLba = 0;     // first sector of the partition (one track into its cylinder)
    uint32_t sectorCount = 0;
    uint32_t relative = 0;     // relative-sectors field of its entry
    uint8_t systemId = 0;
    bool logical = false;
};

struct PartitionLayout {
    std::vector<PartitionPlace> places;  // primary first, then logical drives in chain order
    uint32_t extendedFirstCylinder = 0;  // 0 when there is no extended partition
    uint32_t extendedCylinders = 0;
};

// Places the partitions: the first request is the primary partition from
// cylinder 0, every further one a logical drive in the extended partition.
// Throws BuildError when they do not fit the geometry.
PartitionLayout PlanPartitions(const DiskGeometry& g, const std::vector<PartitionRequest>& requests);

// Writes the MBR (entry 0 active) and the extended partition sectors.
void WritePartitionSectors(SectorImage& image, const DiskGeometry& g, const PartitionLayout& layout);

// Fills one 16-byte entry for the sectors [startLba, startLba + count).
void FillPartitionEntry(uint8_t* entry, const DiskGeometry& g, uint8_t systemId, uint32_t startLba,
                        uint32_t count, uint32_t relative, bool active);

}  // namespace diskimage
