// Layouts of the INT 13h extensions: the disk address packet of the extended
// read and write (functions 42h, 43h) and the result buffer of the extended
// drive parameters (function 48h).
#pragma once
#include <cstdint>

// Disk address packet (DS:SI of functions 42h and 43h).
constexpr unsigned kDapSize = 0;      // 8-bit: the packet's length, 16
constexpr unsigned kDapReserved = 1;  // 8-bit, zero
constexpr unsigned kDapCount = 2;     // 16-bit: sectors to move; the BIOS sets the count it moved
constexpr unsigned kDapBuffer = 4;    // 32-bit segment:offset of the buffer
constexpr unsigned kDapLba = 8;       // 64-bit: the first sector, counted from 0
constexpr unsigned kDapBytes = 16;

// Most sectors one extended call moves, as BIOSes of the time allow.
constexpr uint16_t kDapMostSectors = 127;

// Extended drive parameters (DS:SI of function 48h). The caller sets the
// buffer size; the BIOS fills the rest.
constexpr unsigned kEdpBufferSize = 0;       // 16-bit: 26 for this layout
constexpr unsigned kEdpFlags = 2;            // 16-bit information flags
constexpr unsigned kEdpCylinders = 4;        // 32-bit
constexpr unsigned kEdpHeads = 8;            // 32-bit
constexpr unsigned kEdpSectorsPerTrack = 12; // 32-bit
constexpr unsigned kEdpTotalSectors = 16;    // 64-bit: every sector of the disk
constexpr unsigned kEdpBytesPerSector = 24;  // 16-bit
constexpr unsigned kEdpBytes = 26;

// Information flag: the CHS fields above are valid.
constexpr uint16_t kEdpChsValid = 0x0002;

// Installation check (function 41h): BX in and out, and the support bit of CX
// for the extended disk access functions (42h, 43h, 44h, 47h, 48h).
constexpr uint16_t kEddCheckIn = 0x55AA;
constexpr uint16_t kEddCheckOut = 0xAA55;
constexpr uint16_t kEddDiskAccess = 0x0001;
