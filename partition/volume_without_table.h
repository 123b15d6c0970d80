// A disk without a partition table: a FAT volume made straight on the device
// (a stick, a card, an image of one partition), its boot sector at sector 0.
#pragma once
#include <cstdint>

struct PhysicalDrive;

enum class SectorZeroKind {
    Table,      // a partition sector (sound, damaged or empty): the table rules apply
    Volume,     // a volume's boot sector and no sound table: the volume fills the disk
    NotPlaced   // a volume's boot sector that places no volume on this disk: left alone
};

// What sector 0 of disk `p` holds. A boot sector counts when it opens with a
// sound jump, its BPB gives 512 bytes per sector and a layout of one FAT
// family, and it ends in 55 AA; a sound entry beside it keeps it a table.
// One whose layout is damaged or runs past the disk's end, but which still
// opens with a sound jump, gives 512 bytes per sector and carries a FAT
// label, is no partition sector either, and nothing can place its volume.
SectorZeroKind ClassifySectorZero(const PhysicalDrive* p, const uint8_t* sector);

// The working partition sector of such a volume, in memory only: entry 0
// places it at sector 0 with the BPB's total, under the id of its family
// (FAT12 by its cluster count, so that it is examined and left alone).
void PlaceVolumeWithoutTable(const PhysicalDrive* p, const uint8_t* bootSector, uint8_t* working);
