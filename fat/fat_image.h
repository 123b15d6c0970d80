// The FAT image of a drive in extended memory, as both families hold it: one
// block of three regions (the two copies as read and the work copy STEP 2
// builds), each one FAT long. Copy 2 is held only where it differs from
// copy 1: a mirror map beside the block has a bit per 512-byte sector of a
// region, set where copy 2's sector is copy 1's, and region 2 is left zero
// there (memory never written costs the host nothing). Every move of the
// image goes through MoveFatImage, which reads and writes copy 2 as if it
// were held whole.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

// FAT copy numbers: regions of the FatImage block.
constexpr uint16_t PrimaryFat = 1;
constexpr uint16_t SecondaryFat = 2;
constexpr uint16_t WorkFat = 3;

// Releases the drive's image block of either family and its mirror map
// (handles set to 0).
int ReleaseFatImage(AppRecord* app, LogicalDrive* drive);

// Kilobytes of the mirror map of an image whose regions are `fatSectors` long.
uint32_t FatMirrorMapKb(uint32_t fatSectors);

// Moves `length` bytes between `buffer` and the drive's image at byte
// `offset`, direction ToExt or FromExt, copy 2 read and written as if held
// whole: a write to copy 1 first gives copy 2 its own copy of a sector they
// shared. 0, or -1 after the arena's message.
int MoveFatImage(AppRecord* app, const LogicalDrive* drive, void* buffer, uint32_t length, uint32_t offset,
                 uint16_t direction);

// Gives sector `sector` of copies 1 and 2 (regions `fatSectors` long) the
// 512 bytes of `data`: copy 2 then shares copy 1's sector. 0 or -1.
int PutFatSectorInBothCopies(AppRecord* app, const LogicalDrive* drive, uint32_t fatSectors, uint32_t sector,
                             const uint8_t* data);

// Notes, while an image is loaded, that copy 2's sector `sector` is copy 1's.
int ShareFatSector(AppRecord* app, const LogicalDrive* drive, uint32_t sector);
// Byte offset in the image of the region of a copy, each region `fatSectors`
// sectors long: copies 2 and 3 select their regions, any other number the
// primary one. Both families place their entries through it.
uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy);
