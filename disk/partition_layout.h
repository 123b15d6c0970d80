// Layout of a partition sector (master boot record or extended partition
// sector): boot code, four 16-byte entries, the 55 AA signature.
#pragma once
#include <cstdint>

#include "memory/byte_order.h"

constexpr unsigned kPartBootCodeSize = 446;
constexpr unsigned kPartTableOffset = 446;   // entries at 446, 462, 478, 494
constexpr unsigned kPartEntrySize = 16;
constexpr unsigned kPartEntryCount = 4;
constexpr unsigned kPartSignatureOffset = 510;  // 0x55 0xAA

// Offsets inside one entry.
constexpr unsigned kPeBootIndicator = 0;  // 0x80 active
constexpr unsigned kPeStartHead = 1;
constexpr unsigned kPeStartCylSec = 2;    // BIOS cylinder/sector word
constexpr unsigned kPeSystemId = 4;
constexpr unsigned kPeEndHead = 5;
constexpr unsigned kPeEndCylSec = 6;
constexpr unsigned kPeRelativeSectors = 8;
constexpr unsigned kPeTotalSectors = 12;

constexpr uint8_t kBootActive = 0x80;

// System ids.
constexpr uint8_t kIdFat12 = 0x01;
constexpr uint8_t kIdFat16Small = 0x04;
constexpr uint8_t kIdExtended = 0x05;
constexpr uint8_t kIdFat16 = 0x06;
constexpr uint8_t kIdFat32 = 0x0B;
constexpr uint8_t kIdFat32Lba = 0x0C;
constexpr uint8_t kIdFat16Lba = 0x0E;      // a DOS data partition like 0x06
constexpr uint8_t kIdExtendedLba = 0x0F;   // an extended partition like 0x05
constexpr uint8_t kIdDiagnostic = 0x12;
constexpr uint8_t kIdGptProtective = 0xEE;  // the disk holds a GPT

constexpr bool IsExtendedId(uint8_t id) { return id == kIdExtended || id == kIdExtendedLba; }
constexpr bool IsDosDataId(uint8_t id) {
    return id == kIdFat12 || id == kIdFat16Small || id == kIdFat16 || id == kIdFat32 || id == kIdFat32Lba ||
           id == kIdFat16Lba;
}
// The partitions tov repairs: DOS data, extended and diagnostic partitions.
constexpr bool IsDosId(uint8_t id) { return IsDosDataId(id) || IsExtendedId(id) || id == kIdDiagnostic; }

// The highest cylinder a CHS field can hold; partitioners write it into the
// fields of a position past the CHS reach of the disk.
constexpr uint16_t kMaxChsCylinder = 1023;

constexpr unsigned PartEntryOffset(unsigned index) { return kPartTableOffset + index * kPartEntrySize; }
inline uint8_t* PartEntry(uint8_t* sector, unsigned index) { return sector + PartEntryOffset(index); }
inline const uint8_t* PartEntry(const uint8_t* sector, unsigned index) {
    return sector + PartEntryOffset(index);
}
