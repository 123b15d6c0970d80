// Builds a whole test disk in memory: geometry, partition chain, FAT volumes
// with their trees; the result remembers where everything went, for the
// manifest, the damage operations and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/disk_image/fat_volume.h"
#include "tools/disk_image/file_tree.h"
#include "tools/disk_image/partition_writer.h"
#include "tools/disk_image/sector_image.h"
#include "tools/disk_image/tree_writer.h"

namespace diskimage {

enum class TreeKind { Standard, Empty, Demo, Custom };

struct VolumePlan {
    VolumeKind kind = VolumeKind::Fat16Dos5;
    uint32_t cylinders = 0;
    std::string label = "TOV TEST";
    TreeKind tree = TreeKind::Standard;
    FileTree custom;  // the tree when `tree` is Custom
    // The shapes of disks touched since DOS; the defaults keep the DOS era's.
    VolumeForm form;         // reserved sectors, root size, FAT size and count
    EntryDates dates;        // the years the entries are dated over
    bool laterNames = false; // adds LaterNamesDirectory() to the root
};

struct DiskPlan {
    DiskGeometry geometry;
    std::vector<VolumePlan> volumes;  // the primary partition first, then logical drives
    bool allowUnhealthy = false;
};

struct BuiltVolume {
    char letter = 'C';
    VolumeParams params;
    VolumeLayout layout;
    PartitionPlace place;
    std::vector<WrittenEntry> entries;  // the root first

    // Absolute image byte offset of FAT entry `cluster` in FAT copy 1 or 2.
    uint64_t FatEntryByte(uint32_t cluster, unsigned copy) const;
    unsigned FatEntryBytes() const { return layout.fat32 ? 4 : 2; }
    const WrittenEntry* Find(const std::string& path) const;  // "\DOCS\NOTES.TXT"
};

struct BuiltDisk {
    DiskGeometry geometry;
    PartitionLayout partitions;
    SectorImage image;
    std::vector<BuiltVolume> volumes;
    std::vector<uint64_t> badSectors;  // absolute LBAs that must read as bad (disk 0)
    std::vector<std::string> damage;   // one line per damage applied

    BuiltVolume& Volume(char letter);  // throws BuildError when there is none
};

// Throws BuildError when the request cannot be built.
BuiltDisk BuildDisk(const DiskPlan& plan);

// Whole cylinders for about `megabytes` MB (rounded up).
uint32_t CylindersForMegabytes(const DiskGeometry& g, uint32_t megabytes);

}  // namespace diskimage
