// Layout of the 64-byte descriptor table of the BIOS extended-memory block
// move: a dummy and a self descriptor, then source and destination, then the
// BIOS's own code and stack descriptors (all zero but source and destination).
#pragma once
#include <cstdint>

constexpr unsigned kMoveTableSize = 64;

constexpr unsigned kMoveSourceDesc = 0x10;
constexpr unsigned kMoveDestDesc = 0x18;

// Offsets inside one 8-byte segment descriptor.
constexpr unsigned kDescLimit = 0;    // 16-bit segment limit
constexpr unsigned kDescLinear = 2;     // linear address bits 0-23, low byte first
constexpr unsigned kDescAccess = 5;     // access rights byte
constexpr unsigned kDescLimitHigh = 6;  // 8-bit, zero: a byte-granular 16-bit segment
constexpr unsigned kDescLinearHigh = 7; // linear address bits 24-31, as a 386 BIOS reads them

constexpr uint16_t kMoveSegmentLimit = 0xFFFF;
constexpr uint8_t kMoveAccessRights = 0x93;
