// Layout of a 32-byte directory entry, its attribute bits and first-byte
// marks, and of a long-name slot. Offsets are bytes from the entry's start.
#pragma once
#include <cstdint>

#include "core/byte_order.h"

constexpr unsigned kDirEntrySize = 32;

constexpr unsigned kDeName = 0;         // 8 bytes, space padded
constexpr unsigned kDeNameSize = 8;
constexpr unsigned kDeExt = 8;          // 3 bytes, space padded
constexpr unsigned kDeExtSize = 3;
constexpr unsigned kDeAttr = 11;        // 8-bit attributes
constexpr unsigned kDeLcase = 12;       // reserved
constexpr unsigned kDeCtimeCs = 13;     // reserved (creation time, 10 ms units)
constexpr unsigned kDeCtime = 14;       // 16-bit creation time
constexpr unsigned kDeCdate = 16;       // 16-bit creation date
constexpr unsigned kDeAdate = 18;       // 16-bit last access date
constexpr unsigned kDeStartHi = 20;     // 16-bit high word of the first cluster (FAT32)
constexpr unsigned kDeTime = 22;        // 16-bit time of last write
constexpr unsigned kDeDate = 24;        // 16-bit date of last write
constexpr unsigned kDeStart = 26;       // 16-bit first cluster (low word on FAT32)
constexpr unsigned kDeSize = 28;        // 32-bit file size in bytes

// Attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrLongName = 0x0F;  // the whole byte marks a long-name slot

// First name byte.
constexpr uint8_t kDeEndOfDirectory = 0x00;
constexpr uint8_t kDeDeleted = 0xE5;
constexpr uint8_t kDeDot = 0x2E;
constexpr uint8_t kDeStandsForE5 = 0x05;

// Time word: bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2.
constexpr uint16_t PackDirTime(unsigned hours, unsigned minutes, unsigned seconds) {
    return static_cast<uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}
// Date word: bits 9-15 years since 1980, 5-8 month, 0-4 day.
constexpr uint16_t PackDirDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Long-name slot: 13 UCS-2 characters in three pieces, the slot's sequence
// number (0x40 on the last, which is stored first) and the checksum of the
// 8.3 name it belongs to.
constexpr unsigned kLfnId = 0;          // sequence number, kLfnLastSlot on the last slot
constexpr unsigned kLfnName0 = 1;       // characters 0-4
constexpr unsigned kLfnAttr = 11;       // kAttrLongName
constexpr unsigned kLfnType = 12;       // 0
constexpr unsigned kLfnChecksum = 13;   // checksum of the 8.3 name
constexpr unsigned kLfnName5 = 14;      // characters 5-10
constexpr unsigned kLfnStart = 26;      // 16-bit, always 0
constexpr unsigned kLfnName11 = 28;     // characters 11-12
constexpr unsigned kLfnCharsPerSlot = 13;
constexpr uint8_t kLfnLastSlot = 0x40;
constexpr uint8_t kLfnSequenceMask = 0x1F;
