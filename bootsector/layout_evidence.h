// The layout a volume really has, found on its disk before a rebuilt boot
// sector is given one: candidate values for each layout field (from the
// sector as found, the FAT32 backup boot sector and the sizing rules) are
// scored by what the disk shows at the places they give, and the best
// confirmed candidate wins; the rules' value stays where nothing confirms.
#pragma once
#include <cstdint>

#include "bootsector/boot_validate.h"

struct LogicalDrive;

// The fields that place a FAT volume's areas.
struct VolumeShape {
    uint32_t reserved;        // sectors before the first FAT
    uint32_t fatCount;        // 1 or 2
    uint32_t fatSectors;      // sectors per FAT
    uint32_t clusterSectors;  // sectors per cluster
    uint32_t rootEntries;     // FAT16 root directory entries (0 on FAT32)
    uint32_t rootCluster;     // FAT32 first root cluster (0 on FAT16)
    uint32_t totalSectors;
};

struct LayoutChoice {
    VolumeShape shape;
    uint8_t media;         // the first FAT's media byte, or 0xF8
    int fatAreaScore;      // evidence for reserved, FAT count and FAT size (0: none)
    int clusterScore;      // evidence for cluster size and root (0: none)
    // FAT16: files or subdirectories lie in the root, and the disk does not
    // show where the root ends and their clusters begin; a rebuild would
    // risk moving them.
    bool rootInDoubt;
};

// Evidence points (see ScoreFatArea and ScoreClusters).
constexpr int kPointFatHead = 2;        // the first FAT starts with media and end mark
constexpr int kPointSecondHead = 2;     // so does the second copy where the shape puts it
constexpr int kPointCopiesAgree = 2;    // the copies' first sectors mostly agree
constexpr int kPointRootPlaced = 1;     // the root reads as directory entries (or is empty)
constexpr int kPointFatFits = 1;        // the FAT holds the clusters and is not much larger
constexpr int kPointChainLength = 2;    // a root file's chain is as long as its size needs
constexpr int kPointSubdirectory = 3;   // a root subdirectory's cluster starts with "." and ".."
constexpr int kPointFileData = 1;       // a root file's first sector holds data
constexpr int kPointRootCluster = 2;    // FAT32: the root cluster reads as directory entries
constexpr int kPointRootAllocated = 1;  // FAT32: the root cluster is in use in the FAT

// Chooses the layout of the drive's volume for a rebuild of the family given
// (`fat32`). `rules` is what the sizing rules give; `partitionTotal` bounds
// every candidate. Reads the disk; writes nothing.
LayoutChoice ChooseVolumeLayout(LogicalDrive* drive, bool fat32, const VolumeShape& rules, uint32_t partitionTotal);

// The findings among `findings` that name a layout field departing from the
// DOS rules (reserved sectors, cluster size, number of FATs) when the disk
// holds the volume just where its boot sector as found places it: the
// evidence picks the sector's own layout field for field, with a FAT copy
// where it puts one and clusters where it puts them. 0 when the disk does
// not confirm it. Reads the disk.
uint32_t LayoutFindingsTheDiskConfirms(LogicalDrive* drive, uint32_t findings);
// The findings that name a layout field departing from the DOS rules.
constexpr uint32_t kLayoutRuleFindings =
    BootBadReserved | BootClusterSizeForVolume | BootClusterSizeValue | BootBadFatCount;
// Whether the disk holds the volume just where its boot sector as found
// places it (the evidence picks the sector's own layout field for field).
// Reads the disk.
bool DiskHoldsOwnLayout(LogicalDrive* drive);

// The layout fields of a boot sector as it stands (family layout offsets).
VolumeShape ShapeOfBootSector(const uint8_t* bootSector, bool fat32);

// Reserved counts searched for a FAT's first sector: any up to 256, which
// holds every count a formatter rounds up to a cluster of 128 sectors.
constexpr uint32_t kFatHeadSearchSectors = 256;

// Whether a 512-byte sector starts like a FAT of the family: the media byte
// of a fixed disk or a floppy (0xF0 or 0xF8 to 0xFE), then entry 1 as an end
// mark. A sector of end marks alone (one-cluster files) is none.
bool IsFatHeadSector(const uint8_t* sector, bool fat32);

// 1 when a sector reads as directory entries, 0 when it is all zero (an
// empty directory), -1 when it is not a directory sector.
int DirectorySectorKind(const uint8_t* sector);
