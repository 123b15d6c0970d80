// FAT16 entry values and the fixed layout of a FAT16 volume as this system
// builds and reads it (1 reserved sector, 2 FATs, 512 root entries).
#pragma once
#include <cstdint>

constexpr unsigned kFat16EntryBytes = 2;
constexpr unsigned kFat16EntriesPerSector = 256;

constexpr uint16_t kFat16Free = 0x0000;
constexpr uint16_t kFat16FirstCluster = 2;      // first data cluster
constexpr uint16_t kFat16LinkMax = 0xFFF0;      // links run from 2 to here, inclusive
constexpr uint16_t kFat16Bad = 0xFFF7;
constexpr uint16_t kFat16EocMin = 0xFFF8;       // end-of-chain marks 0xFFF8-0xFFFF
constexpr uint16_t kFat16Eoc = 0xFFFF;          // the end-of-chain mark written
constexpr uint16_t kFat16Entry0 = 0xFFF8;       // media 0xF8 in the low byte
constexpr uint16_t kFat16Entry1 = 0xFFFF;

// A FAT16 volume has fewer than this many data clusters (and at least 4085).
constexpr uint32_t kFat16ClusterLimit = 65525;
constexpr uint32_t kFat12ClusterLimit = 4085;

constexpr unsigned kFat16ReservedSectors = 1;
constexpr unsigned kFat16FatCount = 2;
constexpr unsigned kFat16RootEntries = 512;
constexpr unsigned kFat16RootSectors = 32;      // 512 entries of 32 bytes
