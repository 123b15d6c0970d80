// Findings bits of a drive's FAT StatusWord, set by the FAT analyses of
// both families (low 16 bits, and bit 16 for a FAT left unexamined).
#pragma once
#include <cstdint>

constexpr uint32_t FatReadFailed = 0x0001;        // a transfer from the FAT image failed
constexpr uint32_t PrimaryEntry0Bad = 0x0002;     // entry 0 of copy 1 is not the media mark
constexpr uint32_t SecondaryEntry0Bad = 0x0004;
constexpr uint32_t PrimaryEntry1Bad = 0x0008;     // entry 1 of copy 1 is not the end mark
constexpr uint32_t SecondaryEntry1Bad = 0x0010;
constexpr uint32_t PrimaryMediaBad = 0x0020;      // first byte of copy 1 is not 0xF8
constexpr uint32_t SecondaryMediaBad = 0x0040;
constexpr uint32_t MediaMismatch = 0x0080;        // the first bytes of the copies differ
constexpr uint32_t FatSizeBad = 0x0100;           // copy 2 does not begin one FAT length in
constexpr uint32_t MirrorMismatch = 0x0200;       // the copies differ in some sector
constexpr uint32_t PrimaryCrossLink = 0x0400;     // a chain runs into a claimed cluster
constexpr uint32_t SecondaryCrossLink = 0x0800;
constexpr uint32_t PrimaryChainShort = 0x1000;    // a chain ends before the size is covered
constexpr uint32_t SecondaryChainShort = 0x2000;
constexpr uint32_t PrimaryChainLong = 0x4000;     // a chain goes on after the size is covered
constexpr uint32_t SecondaryChainLong = 0x8000;
// The examination does not fit the extended memory: nothing was examined,
// and the word is neither damaged nor clean.
constexpr uint32_t FatNotExamined = 0x00010000;

// The media byte of a fixed disk, expected at the start of every FAT copy.
constexpr uint8_t kFixedDiskMedia = 0xF8;

// The per-copy chain bits of one FAT copy (1 primary, 2 secondary).
struct ChainFindingBits {
    uint32_t crossLink;
    uint32_t chainShort;
    uint32_t chainLong;
};
constexpr ChainFindingBits ChainBitsOfCopy(uint16_t copy) {
    return copy == 2 ? ChainFindingBits{SecondaryCrossLink, SecondaryChainShort, SecondaryChainLong}
                     : ChainFindingBits{PrimaryCrossLink, PrimaryChainShort, PrimaryChainLong};
}
