// The rescue file on the floppy: the selected drive's partition sector and
// boot area as found, its disk geometry, then both FAT copies. All integers
// little-endian.
#pragma once
#include <cstdint>

// The header: everything before the FAT sectors.
constexpr unsigned kRfPartitionSector = 0;    // 512 bytes, partition sector as found
constexpr unsigned kRfPartitionSectorSize = 512;
constexpr unsigned kRfBootArea = 512;         // 1536 bytes, boot area as found
constexpr unsigned kRfBootAreaSize = 1536;
constexpr unsigned kRfLetterIndex = 2048;     // 8-bit, 2 = C:
constexpr unsigned kRfHeads = 2049;           // 16-bit
constexpr unsigned kRfSectorsPerTrack = 2051; // 16-bit
constexpr unsigned kRfMaxCylinder = 2053;     // 16-bit
constexpr unsigned kRfFatSectors = 2055;      // 32-bit n: 2 x sectors per FAT
constexpr unsigned kRfHeaderSize = 2059;

// Then n sectors of 512 bytes: the first 512 x n bytes of the FAT image.
constexpr unsigned kRfFatData = kRfHeaderSize;
constexpr unsigned kRfFatSectorSize = 512;
