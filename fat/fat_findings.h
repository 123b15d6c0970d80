// Findings bits of a drive's FAT StatusWord, set by the FAT analyses of
// both families (low 16 bits, bit 16 for a FAT left unexamined, bits 17 to
// 21 for one examined in part).
#pragma once
#include <cstdint>

#include "core/examination_gaps.h"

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
// A check was skipped or cut short, so the examination saw only part of the
// drive; the bits after it say why. Neither damaged nor clean on its own:
// what was seen is weighed as ever, and the drive is never called clean.
constexpr uint32_t FatExaminedInPart = 0x00020000;
constexpr uint32_t FatPartMemory = 0x00040000;      // memory for a check was refused
constexpr uint32_t FatPartUnreadable = 0x00080000;  // a sector the checks needed did not read
constexpr uint32_t FatPartPastReach = 0x00100000;   // the volume runs past the CHS reach
constexpr uint32_t FatPartBound = 0x00200000;       // a walk stopped at one of its bounds
// The tree: clusters a FAT copy holds in use that no chain of the tree
// reaches (lost chains).
constexpr uint32_t FatLostChains = 0x00400000;
// Live entries behind a 0 end mark inside their directory: DOS stops there.
constexpr uint32_t FatHiddenEntries = 0x00800000;
// Folders no entry reaches: a folder whose entry is lost, or a cut-off part
// of a folder's chain, among the lost chains.
constexpr uint32_t FatLostFolders = 0x01000000;
// A deleted entry still names a whole chain in use that nothing reaches: a
// delete whose clusters were never freed.
constexpr uint32_t FatDeletedInUse = 0x02000000;
// A folder whose entry carries a size, or whose "." or ".." entry is
// missing or names another cluster.
constexpr uint32_t FatFolderEntries = 0x04000000;
// Two entries of one folder under the same 8.3 name, or long-name slots
// that belong to no entry or carry another entry's checksum.
constexpr uint32_t FatFolderNames = 0x08000000;
constexpr uint32_t FatPartReasons = FatPartMemory | FatPartUnreadable | FatPartPastReach | FatPartBound;

// The in-part bits for the gaps an examination met (0 for none).
constexpr uint32_t InPartFindings(uint32_t gaps) {
    uint32_t bits = 0;
    if (gaps & kGapMemory) bits |= FatPartMemory;
    if (gaps & kGapUnreadable) bits |= FatPartUnreadable;
    if (gaps & kGapPastReach) bits |= FatPartPastReach;
    if (gaps & kGapBound) bits |= FatPartBound;
    return bits != 0 ? bits | FatExaminedInPart : 0;
}
// The reasons in words, as the wizard and the report give them.
struct InPartReason {
    uint32_t bit;
    const char* words;
};
inline constexpr InPartReason kInPartReasons[] = {
    {FatPartPastReach, "it runs past cylinder 1023, the last the BIOS reaches"},
    {FatPartUnreadable, "a sector its checks need could not be read"},
    {FatPartMemory, "its checks did not get the memory they need"},
    {FatPartBound, "a directory walk stopped at one of its bounds"},
};
// The words of the first reason a FAT word gives; empty when none.
constexpr const char* FirstInPartReason(uint32_t status) {
    for (const InPartReason& r : kInPartReasons)
        if (status & r.bit) return r.words;
    return "";
}
// Whether a FAT word leaves the drive short of a full examination.
constexpr bool FatNotFullyExamined(uint32_t status) {
    return (status & (FatNotExamined | FatExaminedInPart)) != 0;
}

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
