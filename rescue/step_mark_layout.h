// The step mark beside the rescue file (A:\QUILLET.STP): which write step of
// which drive began and which ended, for the rescue file it belongs to. A
// step that began and did not end is an interrupted repair. All integers
// little-endian.
#pragma once
#include <cstdint>

constexpr uint8_t kSmSignature[4] = {'T', 'O', 'V', 'M'};
constexpr unsigned kSmSignatureAt = 0;    // 4 bytes "TOVM"
constexpr unsigned kSmVersion = 4;        // 16-bit, kSmVersionNumber
constexpr uint16_t kSmVersionNumber = 1;
constexpr unsigned kSmBiosDrive = 6;      // 16-bit, 0x80 and up
constexpr unsigned kSmLetterIndex = 8;    // 8-bit, 2 = C:
constexpr unsigned kSmBegan = 9;          // 8-bit, the step (3 to 5) whose first write was about to be made
constexpr unsigned kSmEnded = 10;         // 8-bit, the last step whose writes all ended; 0 none
constexpr unsigned kSmReserved = 11;      // 8-bit, 0
constexpr unsigned kSmRescueChecksum = 12;  // 32-bit, the checksum the rescue file ends with
constexpr unsigned kSmVolumeLba = 16;     // 32-bit, the drive's first sector on its disk
constexpr unsigned kSmChecksum = 20;      // 32-bit, CRC-32 of the bytes before it
constexpr unsigned kSmSize = 24;
