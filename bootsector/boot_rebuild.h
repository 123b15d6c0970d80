// Boot-area rebuild at START: a new boot sector (or the three sectors of a
// FAT32 boot area) with this system's boot program, names and fixed values,
// and the layout the volume has on the disk (the sizing rules only where the
// disk confirms no layout), so that a rebuilt sector never moves its data.
#pragma once
#include <cstdint>

struct LogicalDrive;

// Volume label of a rebuilt boot sector where neither the root nor an old
// sector gives one: the text formatters write for "no label", which FAT
// readers take to agree with a root that holds no label entry.
inline constexpr char kRebuiltVolumeLabel[] = "NO NAME    ";
// Root directory entries of a rebuilt FAT12/FAT16 boot sector.
constexpr uint16_t kRebuiltRootEntries = 512;

// Code 16: returns the sectors per FAT it wrote; 0 when the disk does not
// show where the root ends and files or directories lie in it (the area is
// not finished then, and nothing of it may be written).
uint16_t RebuildDos5BootSector(LogicalDrive* drive);
// Code 32: on drive C: asks which boot program to write. -1, before the
// question, for a root whose end the disk does not show (as above).
int RebuildWin95BootSector(LogicalDrive* drive);
// Code 48: all three sectors; the FSInfo figures say "unknown" until STEP 5
// writes a FAT.
int RebuildFat32BootArea(LogicalDrive* drive);
// Sectors per FAT of a rebuilt FAT12 (system id 0x01) or FAT16 boot sector.
uint16_t FatSizeForVolume1216(uint32_t totalSectors, uint32_t sectorsPerCluster, uint8_t systemId);

// Whether the boot sector as found carries another system's boot program:
// the 55 AA signature, a jump over the fields of the family (`fat32`) into
// the sector, and no DOS system name at either of its places.
bool CarriesAnotherBootProgram(const LogicalDrive* drive, bool fat32);

// START's rebuild of a damaged boot area: a type code other than 16, 32 or
// 48 becomes 32, the builder of the code runs, another system's boot
// program found in the sector (with its jump, OEM name and, on FAT32, the
// third sector) is put back over this system's, and BootStatus turns from
// damaged to repair pending. Returns 0; -1 when the FAT16 root's end is in
// doubt: then the boot area stays as found, BootStatus keeps its findings
// without a verdict, and the FAT is marked not examined.
int RebuildBootArea(LogicalDrive* drive);
// Whether START left the drive's boot area as found for that doubt.
bool BootAreaLeftInDoubt(const LogicalDrive* drive);
