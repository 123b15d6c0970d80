// Where a logical drive lies on its disk as START placed it (the working
// partition sector's entry), and the tests every writer makes before it
// writes: the whole area inside the drive's own partition, and no boot
// sector of another FAT volume in it.
#pragma once
#include <cstdint>

struct LogicalDrive;

struct VolumePlace {
    bool valid;          // the entry's start names a sector of the disk (DriveFirstSector)
    uint32_t firstLba;   // absolute sector of partition-relative sector 0
    uint32_t sectors;    // the partition's length from its entry
};

VolumePlace DriveVolumePlace(const LogicalDrive* drive);

// Absolute sector where the chain walk read the drive's partition sector
// (head 0, sector 1 of its cylinder in the tables DOS lays out).
uint32_t PartitionSectorLba(const LogicalDrive* drive);

// True when the drive's volume (the length its boot sector gives, else its
// partition's) runs past the last sector the disk's CHS geometry addresses
// (its last cylinder, at most 1023) on a BIOS without the INT 13h
// extensions: what lies there cannot be read.
bool ReachesPastChs(const LogicalDrive* drive);

// True when partition-relative sectors first .. first + count - 1 all lie
// inside the drive's partition and its start is a real CHS address.
bool AreaInsideVolume(const LogicalDrive* drive, uint32_t first, uint32_t count);

// The absolute sector of a FAT boot sector found among partition-relative
// sectors first .. first + count - 1 where a volume may start (a track start
// or a 1 MB boundary of the disk) goes to `volume`, 0 when there is none.
// The drive's own boot sector (and a FAT32 drive's backup) is not counted.
// At most count / SectorsPerTrack + count / 2048 + 2 one-sector reads.
// 0, or -1 when no buffer could be had (the area is then not known clear).
int FatVolumeInArea(LogicalDrive* drive, uint32_t first, uint32_t count, uint32_t* volume);
