// Boot sectors of the three recognised kinds, built field by field for the
// type-detection and partition-rebuild tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/boot_sector_layout.h"

namespace samples {

// Builds in-memory boot sectors that the recognisers accept, so a test can start from a good
// sample and spoil a single field. The FAT16 builder returns one sector whose jump, marker or
// system file names depend on the kind, and the FAT32 builder returns the three sectors of a boot
// area. Sizes and geometry are parameters, while the FAT lengths are fixed and not worked out from
// the total.
enum class Kind { Dos5, Win95A, Win95B };

inline void PutText(std::vector<uint8_t>& b, unsigned off, const char* text) {
    // Copies the text without its terminating zero and without a bounds check, so the caller must
    // see that it fits. A text shorter than its field leaves the remaining bytes as they were.
    std::memcpy(b.data() + off, text, std::strlen(text));
}

// A FAT12/FAT16 boot sector that passes the field tests of the disk search
// for a disk of the given geometry.
inline std::vector<uint8_t> Fat16BootSector(Kind kind, uint32_t totalSectors, uint8_t clusterSectors,
                                            const char* label = "FAT16   ", uint16_t perTrack = 63,
                                            uint16_t heads = 255) {
    std::vector<uint8_t> b(kBsSectorBytes, 0);
    const uint8_t* jump = kind == Kind::Win95B ? kJumpWin95B : kJumpDos5;
    std::memcpy(b.data(), jump, 3);
    PutText(b, kBsOemName, "TESTOEM ");
    Put16(b.data(), kBsBytesPerSector, 512);
    Put8(b.data(), kBsSectorsPerCluster, clusterSectors);
    Put16(b.data(), kBsReservedSectors, 1);
    Put8(b.data(), kBsFatCount, 2);
    Put16(b.data(), kBsRootEntries, 512);
    // Only one of the two totals is filled in: 60000 goes into the 16-bit field, 300000 into the
    // 32-bit one, and the other stays zero.
    if (totalSectors < 0x10000) Put16(b.data(), kBsTotalSectors16, uint16_t(totalSectors));
    else Put32(b.data(), kBsTotalSectors32, totalSectors);
    Put8(b.data(), kBsMedia, 0xF8);
    Put16(b.data(), kBsFatLength16, 200);
    Put16(b.data(), kBsSectorsPerTrack, perTrack);
    Put16(b.data(), kBsHeads, heads);
    Put8(b.data(), kBs16DriveNumber, 0x80);
    Put8(b.data(), kBs16Signature, 0x29);
    PutText(b, kBs16FsType, label);
    // DOS 5 is told by the names of its system files, the two Windows 95 variants by a three-byte
    // marker. Win95A shares its jump with DOS 5, so the marker is what sets it apart.
    switch (kind) {
    case Kind::Dos5:
        PutText(b, kBsDosIoSysName, "IO      SYS");
        PutText(b, kBsDosMsdosSysName, "MSDOS   SYS");
        break;
    case Kind::Win95A:
        std::memcpy(b.data() + kBsBootMarker, kMarkerWin95A, 3);
        break;
    case Kind::Win95B:
        std::memcpy(b.data() + kBsBootMarker, kMarkerWin95B, 3);
        break;
    }
    std::memcpy(b.data() + kBsTrailer, kBsTrailerBytes, 4);
    return b;
}

// The three sectors of a FAT32 boot area that every recogniser check passes.
inline std::vector<uint8_t> Fat32BootArea(uint32_t totalSectors = 2000000, uint16_t perTrack = 63,
                                          uint16_t heads = 255) {
    std::vector<uint8_t> a(3 * kBsSectorBytes, 0);
    uint8_t* b = a.data();
    std::memcpy(b, kJumpFat32, 3);
    PutText(a, kBsOemName, "TESTOEM ");
    Put16(b, kBsBytesPerSector, 512);
    Put8(b, kBsSectorsPerCluster, 8);
    // Reserves sectors 0 to 31, which leaves room for the backup at 6 to 8 and puts the first FAT
    // at sector 32.
    Put16(b, kBsReservedSectors, 32);
    Put8(b, kBsFatCount, 2);
    Put8(b, kBsMedia, 0xF8);
    Put16(b, kBsSectorsPerTrack, perTrack);
    Put16(b, kBsHeads, heads);
    Put32(b, kBsTotalSectors32, totalSectors);
    // The length goes into the 32-bit field only. The 16-bit one must stay zero, or
    // CheckFat32Extras reports it.
    Put32(b, kBs32FatLength, 2000);
    Put32(b, kBs32RootCluster, 2);
    Put16(b, kBs32InfoSector, 1);
    Put16(b, kBs32BackupBoot, 6);
    Put8(b, kBs32DriveNumber, 0x80);
    Put8(b, kBs32Signature, 0x29);
    PutText(a, kBs32FsType, "FAT32   ");
    std::memcpy(b + kBsBootMarker, kMarkerFat32, 3);
    Put32(b, kBootAreaFsInfo + kFsiLeadSig, kFsiLeadSigValue);
    Put32(b, kBootAreaFsInfo + kFsiStructSig, kFsiStructSigValue);
    // The trailer is needed in all three sectors, since the FAT32 recogniser refuses an area when
    // any one is spoiled.
    for (unsigned s = 0; s < 3; ++s) std::memcpy(b + s * kBsSectorBytes + kBsTrailer, kBsTrailerBytes, 4);
    return a;
}

}  // namespace samples
