// The rescue file on the floppy: the selected drive's partition sector and
// boot area as found, its disk geometry, then both FAT copies. All integers
// little-endian.
#pragma once
#include <cstdint>

// The header: everything before the FAT sectors.
constexpr unsigned kRfPartitionSector = 0;    // 512 bytes, partition sector as found
constexpr unsigned kRfPartitionSectorSize = 512;
constexpr unsigned kRfBootArea = 512;         // 1536 bytes, boot area as found
constexpr unsigned kRfBootAreaSize = 1536;
constexpr unsigned kRfLetterIndex = 2048;     // 8-bit, 2 = C:
constexpr unsigned kRfHeads = 2049;           // 16-bit
constexpr unsigned kRfSectorsPerTrack = 2051; // 16-bit
constexpr unsigned kRfMaxCylinder = 2053;     // 16-bit
constexpr unsigned kRfFatSectors = 2055;      // 32-bit n: 2 x sectors per FAT
constexpr unsigned kRfHeaderSize = 2059;

// Then n sectors of 512 bytes: the first 512 x n bytes of the FAT image.
constexpr unsigned kRfFatData = kRfHeaderSize;
constexpr unsigned kRfFatSectorSize = 512;

// After the FAT sectors, an extension that a reader of the layout above
// never reaches: where every saved sector was read, the forms START gave the
// partition sector and boot area, the FAT32 backup area as found, the
// directory sectors a repair writes as found, and a checksum of the file.
// Offsets count from the extension's start (header + 512 x n).
constexpr uint8_t kRxSignature[4] = {'T', 'O', 'V', 'X'};
constexpr unsigned kRxSignatureAt = 0;       // 4 bytes "TOVX"
constexpr unsigned kRxVersion = 4;           // 16-bit, kRxVersionNumber
constexpr uint16_t kRxVersionNumber = 2;     // 1: the same without the fingerprint
constexpr uint16_t kRxVersionNoFingerprint = 1;
constexpr unsigned kRxFileSystemType = 6;    // 16-bit, 16, 32 or 48
constexpr unsigned kRxBiosDrive = 8;         // 16-bit, 0x80 and up
constexpr unsigned kRxExtraCount = 10;       // 16-bit k, directory sectors that follow
constexpr unsigned kRxPartitionLba = 12;     // 32-bit, where the partition sector was read
constexpr unsigned kRxVolumeLba = 16;        // 32-bit, the partition's first sector (boot sector)
constexpr unsigned kRxVolumeSectors = 20;    // 32-bit, the partition's length as START placed it
constexpr unsigned kRxFatLba = 24;           // 32-bit, where the first FAT sector was read
constexpr unsigned kRxFlags = 28;            // 32-bit, kRxHasBackup
constexpr uint32_t kRxHasBackup = 1;         // the backup area below was read from the disk
constexpr uint32_t kRxNoTable = 2;           // no partition table: the boot sector is sector 0 and no
                                             // partition sector was saved apart from it
constexpr unsigned kRxRepairedPartition = 32;   // 512 bytes, partition sector as START left it
constexpr unsigned kRxRepairedBootArea = 544;   // 1536 bytes, boot area as START left it
constexpr unsigned kRxBackupArea = 2080;        // 1536 bytes, FAT32 sectors 6-8 as found
// The disk's fingerprint: sectors at the start of the drive's data area
// that no step writes (never one of the directory sectors below), named by
// where they lie, with a CRC-32 of their contents. A disk that does not
// show them is not the disk the file was saved from.
constexpr unsigned kRxFingerprint = 3616;
constexpr unsigned kRxFpCount = kRxFingerprint;          // 16-bit, sectors named (0 to kRxFpMaxSectors)
constexpr unsigned kRxFpCrc = kRxFingerprint + 4;        // 32-bit, CRC-32 of the sectors in order
constexpr unsigned kRxFpLbas = kRxFingerprint + 8;       // kRxFpMaxSectors x 32-bit absolute sector numbers
constexpr unsigned kRxFpMaxSectors = 16;
constexpr unsigned kRxExtrasNoFingerprint = 3616;        // where version 1 put the records
constexpr unsigned kRxExtras = kRxFpLbas + 4 * kRxFpMaxSectors;  // k records of kRxExtraSize bytes
constexpr unsigned kRxExtraLba = 0;             // 32-bit absolute sector number
constexpr unsigned kRxExtraData = 4;            // 512 bytes as found
constexpr unsigned kRxExtraSize = 516;
constexpr unsigned kRxChecksumSize = 4;         // CRC-32 of every byte before it, after the records
constexpr unsigned kRxFixedSize = kRxExtras + kRxChecksumSize;
// The fixed part of an extension of `version`, up to its records.
constexpr unsigned RxExtrasAt(uint16_t version) {
    return version == kRxVersionNoFingerprint ? kRxExtrasNoFingerprint : kRxExtras;
}
constexpr uint32_t kRxMaxExtras = 4096;
constexpr uint32_t kRxBackupSector = 6;         // partition sector of the FAT32 backup area
