// Layout of the volume boot sector, its BIOS parameter block (the part shared
// by every FAT volume, then the FAT12/FAT16 or the FAT32 continuation), the
// fixed places at the end of the sector, and the FAT32 FSInfo sector.
// Offsets are bytes from the start of the sector; fields are little-endian.
#pragma once
#include <cstdint>

#include "core/byte_order.h"

constexpr unsigned kBsSectorBytes = 512;

// Common part.
constexpr unsigned kBsJump = 0x00;              // 3 bytes
constexpr unsigned kBsJumpSize = 3;
constexpr unsigned kBsOemName = 0x03;           // 8 bytes of text
constexpr unsigned kBsOemNameSize = 8;
constexpr unsigned kBsBytesPerSector = 0x0B;    // 16-bit
constexpr unsigned kBsSectorsPerCluster = 0x0D; // 8-bit
constexpr unsigned kBsReservedSectors = 0x0E;   // 16-bit
constexpr unsigned kBsFatCount = 0x10;          // 8-bit
constexpr unsigned kBsRootEntries = 0x11;       // 16-bit, 0 for FAT32
constexpr unsigned kBsTotalSectors16 = 0x13;    // 16-bit, 0 when the 32-bit field is used
constexpr unsigned kBsMedia = 0x15;             // 8-bit
constexpr unsigned kBsFatLength16 = 0x16;       // 16-bit sectors per FAT, 0 for FAT32
constexpr unsigned kBsSectorsPerTrack = 0x18;   // 16-bit
constexpr unsigned kBsHeads = 0x1A;             // 16-bit
constexpr unsigned kBsHiddenSectors = 0x1C;     // 32-bit, sectors before the partition
constexpr unsigned kBsTotalSectors32 = 0x20;    // 32-bit

// The volume's size: the 16-bit total, or the 32-bit one when that is 0.
inline uint32_t BpbTotalSectors(const uint8_t* bs) {
    const uint32_t total = Get16(bs, kBsTotalSectors16);
    return total != 0 ? total : Get32(bs, kBsTotalSectors32);
}
// The same for a BPB read as `fat32` or not: a FAT32 BPB keeps its total in
// the 32-bit field alone.
inline uint32_t BpbTotalSectorsOf(const uint8_t* bs, bool fat32) {
    return fat32 ? Get32(bs, kBsTotalSectors32) : BpbTotalSectors(bs);
}

// FAT12/FAT16 continuation.
constexpr unsigned kBs16DriveNumber = 0x24;     // 8-bit
constexpr unsigned kBs16State = 0x25;           // 8-bit, reserved
constexpr unsigned kBs16Signature = 0x26;       // 8-bit extended boot signature
constexpr unsigned kBs16VolumeId = 0x27;        // 32-bit serial number
constexpr unsigned kBs16VolumeLabel = 0x2B;     // 11 bytes
constexpr unsigned kBs16FsType = 0x36;          // 8 bytes, "FAT16   "
constexpr unsigned kBs16BootCode = 0x3E;        // boot program from here

// FAT32 continuation.
constexpr unsigned kBs32FatLength = 0x24;       // 32-bit sectors per FAT
constexpr unsigned kBs32Flags = 0x28;           // 16-bit extended flags
constexpr unsigned kBs32Version = 0x2A;         // 16-bit file-system version
constexpr unsigned kBs32RootCluster = 0x2C;     // 32-bit first cluster of the root
constexpr unsigned kBs32InfoSector = 0x30;      // 16-bit FSInfo sector number
constexpr unsigned kBs32BackupBoot = 0x32;      // 16-bit backup boot sector number
constexpr unsigned kBs32Reserved = 0x34;        // 12 bytes
constexpr unsigned kBs32DriveNumber = 0x40;     // 8-bit
constexpr unsigned kBs32State = 0x41;           // 8-bit, reserved
constexpr unsigned kBs32Signature = 0x42;       // 8-bit extended boot signature
constexpr unsigned kBs32VolumeId = 0x43;        // 32-bit serial number
constexpr unsigned kBs32VolumeLabel = 0x47;     // 11 bytes
constexpr unsigned kBs32FsType = 0x52;          // 8 bytes, "FAT32   "
constexpr unsigned kBs32BootCode = 0x5A;        // boot program from here

constexpr unsigned kBsVolumeLabelSize = 11;
constexpr unsigned kBsFsTypeSize = 8;
constexpr unsigned kBsFsTypeCompared = 5;       // "FAT12", "FAT16", "FAT32"

// Fixed places at the end of the sector.
constexpr unsigned kBsWinIoSysName = 0x1D8;     // "IO      SYS" (Windows 95 FAT16, FAT32)
constexpr unsigned kBsWinMsdosSysName = 0x1E3;  // "MSDOS   SYS" (Windows 95 FAT16, FAT32)
constexpr unsigned kBsDosIoSysName = 0x1E6;     // "IO      SYS" (DOS 5)
constexpr unsigned kBsBootMarker = 0x1EE;       // 3 bytes
constexpr unsigned kBsDosMsdosSysName = 0x1F1;  // "MSDOS   SYS" (DOS 5); "WINBOOT SYS" otherwise
constexpr unsigned kBsTrailer = 0x1FC;          // 00 00 55 AA
constexpr unsigned kBsSystemNameSize = 11;
constexpr unsigned kBsTrailerSize = 4;
constexpr unsigned kBsSignature = 0x1FE;        // 55 AA: the BIOS boots the sector
constexpr uint16_t kBsSignatureWord = 0xAA55;   // as a little-endian word

constexpr uint8_t kBsExtSignature = 0x29;
constexpr uint8_t kBsMediaFixedDisk = 0xF8;
constexpr uint8_t kBsFirstHardDisk = 0x80;

// The two jumps a boot sector may open with: EB d 90 (to d + 2) and E9 w
// (to w + 3).
constexpr uint8_t kJumpShort = 0xEB;
constexpr uint8_t kJumpNear = 0xE9;
constexpr uint8_t kNop = 0x90;
// A jump a volume's boot sector may open with: EB d 90, or E9 w.
inline bool IsSoundJump(const uint8_t* bs) {
    return (bs[kBsJump] == kJumpShort && bs[kBsJump + 2] == kNop) || bs[kBsJump] == kJumpNear;
}
inline constexpr uint8_t kJumpDos5[3] = {0xEB, 0x3C, 0x90};     // DOS 5 and Windows 95 kind A
inline constexpr uint8_t kJumpWin95B[3] = {0xEB, 0x3E, 0x90};   // Windows 95 kind B
inline constexpr uint8_t kJumpFat32[3] = {0xEB, 0x58, 0x90};
inline constexpr uint8_t kMarkerWin95A[3] = {0x7F, 0x01, 0x00}; // with EB 3C 90
inline constexpr uint8_t kMarkerWin95B[3] = {0x80, 0x01, 0x00}; // with EB 3E 90
inline constexpr uint8_t kMarkerFat32[3] = {0x7E, 0x01, 0x00};
inline constexpr uint8_t kBsTrailerBytes[4] = {0x00, 0x00, 0x55, 0xAA};
inline constexpr char kIoSysName[] = "IO      SYS";
inline constexpr char kMsdosSysName[] = "MSDOS   SYS";
inline constexpr char kWinbootSysName[] = "WINBOOT SYS";

// The FAT32 boot area: boot sector, FSInfo sector, third boot sector; a
// backup of all three starts at sector 6.
constexpr unsigned kBootAreaSectors = 3;
constexpr unsigned kBootAreaFsInfo = 0x200;     // FSInfo sector within a boot area
constexpr unsigned kBootAreaThird = 0x400;      // third sector within a boot area
constexpr unsigned kFat32InfoSectorNumber = 1;
constexpr unsigned kFat32BackupBootNumber = 6;
constexpr uint16_t kFat32NoBackupBoot = 0xFFFF;

// FSInfo sector (offsets within that sector).
constexpr unsigned kFsiLeadSig = 0x000;         // "RRaA"
constexpr unsigned kFsiStructSig = 0x1E4;       // "rrAa"
constexpr unsigned kFsiFreeCount = 0x1E8;       // 32-bit, 0xFFFFFFFF when unknown
constexpr unsigned kFsiNextFree = 0x1EC;        // 32-bit hint
constexpr unsigned kFsiTrailer = 0x1FC;         // 00 00 55 AA
constexpr uint32_t kFsiLeadSigValue = 0x41615252u;
constexpr uint32_t kFsiStructSigValue = 0x61417272u;
constexpr uint32_t kFsiUnknown = 0xFFFFFFFFu;
