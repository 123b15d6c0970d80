// Mending a damaged partition sector in place: what agrees with itself is
// kept as it is, and a DOS entry that does not is set again from the fields
// that find its volume or its extended partition sector on the disk, or,
// for the drive's own entry, from a FAT volume at a standard start.
#pragma once
#include <cstdint>

struct PhysicalDrive;

struct MendOutcome {
    bool somethingKept;   // false: nothing in the table is sound, the full rebuild is due
    bool ownEntryPlaced;  // the first DOS data entry is sound or was mended
    bool lostDrivePlaced; // an empty slot now holds a FAT volume found before the kept partitions
};

// `sector` was read from absolute sector `sectorLba` of `p`, whose reference
// points are set for it. Entries of other systems are never changed.
MendOutcome MendPartitionTable(const PhysicalDrive* p, uint8_t* sector, uint32_t sectorLba);

// A master boot record with sound entries, none of them a DOS data
// partition: a single FAT volume found wholly in the free space before or
// between its partitions gets an entry in an all-zero slot. True when it did;
// every other byte stays as it was.
bool PlaceLostPrimaryDrive(const PhysicalDrive* p, uint8_t* sector);

// An extended partition sector (read from `sectorLba`, the reference points
// set for it) without a DOS data entry, one of whose extended entries is its
// logical drive's entry after all: counted from this sector, as a logical
// drive is, it is consistent and a FAT volume of its size begins there. That
// entry gets the id its volume calls for; true when one did. Every other
// byte stays as it was.
bool GiveLogicalEntryItsId(const PhysicalDrive* p, uint8_t* sector, uint32_t sectorLba);

// The id of a DOS partition of `sectors` holding a volume of the family
// found: by size below the size where the family decides, as the rebuild
// chooses it, and FAT32 always by its own id.
uint8_t FoundVolumeSystemId(const PhysicalDrive* p, uint32_t sectors, bool fat32);

// True when `sector` looks like an extended partition sector.
bool HoldsExtendedSector(const uint8_t* sector);
