// Findings of a partition sector against the geometry of its disk.
#pragma once
#include <cstdint>

#include "core/app_record.h"

// Partition-sector findings (bits of PartitionStatus).
constexpr StatusWord PartUnreadable = 0x00000001;
constexpr StatusWord PartStartSectorNotOne = 0x00000002;
constexpr StatusWord PartStartSectorZero = 0x00000004;
constexpr StatusWord PartStartSectorPastTrack = 0x00000008;
constexpr StatusWord PartStartHeadPastHeads = 0x00000010;
constexpr StatusWord PartStartCylinderPastDisk = 0x00000020;
constexpr StatusWord PartEndHeadPastHeads = 0x00000040;
constexpr StatusWord PartEndSectorZero = 0x00000080;
constexpr StatusWord PartEndSectorPastTrack = 0x00000100;
constexpr StatusWord PartEndCylinderPastDisk = 0x00000200;
constexpr StatusWord PartEndNotTrackEnd = 0x00000400;
constexpr StatusWord PartUnknownSystemId = 0x00000800;
constexpr StatusWord PartRelativeMismatch = 0x00001000;
constexpr StatusWord PartTotalMismatch = 0x00002000;
constexpr StatusWord PartEntriesOverlap = 0x00004000;
// Set by discovery, never by the check: the partition sector is listed but
// its drive is not examined, rebuilt or written (a GPT disk, a disk of other
// systems only, a table without a DOS data partition or one tov cannot place).
constexpr StatusWord PartLeftAlone = 0x00008000;
// Set by discovery: the DOS data partition's entry was empty, and a FAT
// volume found before the other partitions was given an entry again.
constexpr StatusWord PartPrimaryEntryEmpty = 0x00010000;
// Set by discovery: sector 0 of the disk is a FAT volume's boot sector and
// no partition table; the drive's entry is a working one in memory placing
// the volume at sector 0. It is never validated, pending or written.
constexpr StatusWord PartNoTable = 0x00020000;
// Set by discovery: the table was rebuilt, and no FAT boot sector lies where
// its DOS partition starts (the operator was asked before it is written).
constexpr StatusWord PartRebuiltWithoutVolume = 0x00040000;
// A drive left alone because its rebuilt table was declined: it lies
// somewhere on the disk, but nothing of it was examined.
constexpr bool RebuiltTableDeclined(StatusWord partitionStatus) {
    return (partitionStatus & PartLeftAlone) && (partitionStatus & PartRebuiltWithoutVolume);
}
// Set by discovery: the drive's partition ends in the part of a last
// cylinder the BIOS does not report, so its last sectors cannot be read.
constexpr StatusWord PartEndsPastReach = 0x00080000;
// Set by discovery: the partition's first sectors hold no volume, but a FAT
// volume begins inside it; the drive is left as it is and not examined.
constexpr StatusWord PartVolumeInside = 0x00100000;
// Set by discovery: the disk or the table is left as it is where a FAT drive
// may lie (a GPT disk, a DOS entry that cannot be placed): nothing of that
// drive was examined, so nothing of it is called healthy.
constexpr StatusWord PartNotExamined = 0x00200000;
// Set by discovery: the link of this partition sector names a partition
// sector the chain walk has already read; the walk ends there, and the link
// is cut (the entry cleared) unless the table is left as it is.
constexpr StatusWord PartChainLoops = 0x00400000;
// Set by discovery: the logical drive's own entry carried an extended id,
// so that the chain would have followed it into the drive's volume; the
// entry gets the id its volume calls for.
constexpr StatusWord PartLogicalEntryExtendedId = 0x00800000;
// Set by discovery on the partition sector where the chain ends early: a FAT
// volume lies where the next logical drive would, and no entry reaches it.
constexpr StatusWord PartUnreachedVolume = 0x01000000;

// Set by discovery: the search found the logical drive where no entry
// reached it, and the table is mended to reach it again (this partition
// sector rewritten or relinked, or the extended entry given back).
constexpr StatusWord PartFoundBySearch = 0x02000000;
// Set by discovery: the search found two FAT volumes that overlap; the
// operator was asked, and a table declined stays as it is.
constexpr StatusWord PartLayoutsOverlap = 0x04000000;

// Option bit 0: the relative-sectors test is off.
constexpr uint32_t kValidateNoRelativeTest = 0x1;

extern const int16_t KnownSystemIds[];  // ends with -1

StatusWord ValidatePartitionTable(const PhysicalDrive* p, const uint8_t* sector, uint32_t options);
uint32_t AbsoluteStart(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder);
uint32_t AbsoluteEnd(const PhysicalDrive* p, uint16_t head, uint16_t sector, uint16_t cylinder);

// An entry is in use when its system id is not 0, whatever its other bytes.
bool EntryInUse(const uint8_t* entry);
// The findings of one entry in use, without the overlap test.
StatusWord ValidatePartitionEntry(const PhysicalDrive* p, const uint8_t* entry, uint32_t options);
// The first sector of an entry by its relative field, counted from the
// entry's reference point (ExtStartSector or ChainSector).
uint64_t EntryFirstSector(const PhysicalDrive* p, const uint8_t* entry);
// The number of sectors the BIOS can address on the disk by CHS.
uint32_t ChsReach(const PhysicalDrive* p);
// The sectors a volume found on the disk may reach: the CHS reach and the
// rest of the cylinder after it, which a BIOS leaves out of a disk that is
// no whole number of cylinders (a partition laid out to the disk's end ends
// there); no bound on a disk the BIOS addresses only in part.
uint64_t FoundVolumeReach(const PhysicalDrive* p);
// Writes the CHS fields of a sector into an entry (start or end fields): the
// exact position within the CHS reach and in the cylinder after it, cylinder
// 1023 with the last head and sector past that, as partitioners write them.
void PutChsField(const PhysicalDrive* p, uint8_t* entry, bool end, uint64_t lba);
