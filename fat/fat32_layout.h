// FAT32 entry values and the fixed layout of a FAT32 volume as this system
// builds and reads it (32 reserved sectors, 2 FATs, root in a cluster chain).
#pragma once
#include <cstdint>

constexpr unsigned kFat32EntryBytes = 4;
constexpr unsigned kFat32EntriesPerSector = 128;

constexpr uint32_t kFat32Mask = 0x0FFFFFFFu;    // the low 28 bits carry the value
constexpr uint32_t kFat32Free = 0x00000000u;
constexpr uint32_t kFat32FirstCluster = 2;
constexpr uint32_t kFat32LinkMax = 0x0FFFFFF0u; // links run from 2 to here, inclusive
constexpr uint32_t kFat32Bad = 0x0FFFFFF7u;
constexpr uint32_t kFat32EocMin = 0x0FFFFFF8u;  // end-of-chain marks up to 0x0FFFFFFF
constexpr uint32_t kFat32Eoc = 0x0FFFFFFFu;     // the end-of-chain mark written
constexpr uint32_t kFat32Entry0 = 0x0FFFFFF8u;  // media 0xF8 in the low byte
constexpr uint32_t kFat32Entry1 = 0x0FFFFFFFu;
constexpr uint32_t kFat32Entry1Min = 0x01000000u; // entry 1 must be above 0x00FFFFFF

// A FAT32 volume has at least this many data clusters.
constexpr uint32_t kFat32MinClusters = 65525;

constexpr unsigned kFat32ReservedSectors = 32;
constexpr unsigned kFat32FatCount = 2;
constexpr uint32_t kFat32RootCluster = 2;
