// Boot-area validation: every field of the boot sector (and for FAT32 the
// FSInfo sector and the backup) against what a healthy volume holds.
#pragma once
#include <cstdint>

#include "bootsector/fs_type.h"
#include "core/app_record.h"

// Boot-sector findings (bits of BootStatus).
constexpr StatusWord BootUnreadable = 1u << 0;
constexpr StatusWord BootBadJump = 1u << 1;
constexpr StatusWord BootBadBytesPerSector = 1u << 2;
constexpr StatusWord BootBadReserved = 1u << 3;
constexpr StatusWord BootClusterSizeForVolume = 1u << 4;
constexpr StatusWord BootClusterSizeValue = 1u << 5;
constexpr StatusWord BootBadFatCount = 1u << 6;
constexpr StatusWord BootBadMedia = 1u << 7;
constexpr StatusWord BootBadSectorsPerTrack = 1u << 8;
constexpr StatusWord BootBadHeads = 1u << 9;
// The layout does not fit the partition: no reserved sector, no FAT, no
// cluster size, a FAT larger than FAT16 allows, FATs or root reaching the
// volume's end, a total beyond the partition, a FAT32 root cluster outside
// the volume.
constexpr StatusWord BootLayoutOutOfBounds = 1u << 10;
constexpr StatusWord BootBadDriveNumber = 1u << 11;
constexpr StatusWord BootBadExtSignature = 1u << 12;
constexpr StatusWord BootBadFsLabel = 1u << 13;
constexpr StatusWord BootBadTrailer = 1u << 14;
constexpr StatusWord BootNoIoSys = 1u << 15;
constexpr StatusWord BootNoMsdosSys = 1u << 16;
constexpr StatusWord BootBadMarker = 1u << 17;
constexpr StatusWord BootFat16SizeNotZero = 1u << 18;
constexpr StatusWord BootFsInfoNotOne = 1u << 19;
constexpr StatusWord BootBackupNotSix = 1u << 20;
constexpr StatusWord BootBadFsInfoLead = 1u << 21;
constexpr StatusWord BootBadFsInfoStruct = 1u << 22;
constexpr StatusWord BootBackupDisagrees = 1u << 23;
constexpr StatusWord BootFatTooSmall = 1u << 24;
// The volume's sectors are not 512 bytes (bootsector/sector_size.h): set by
// START alone, without a verdict; the drive is left exactly as it is.
constexpr StatusWord BootOtherSectorSize = 1u << 25;
// The file-system type chosen for the drive is one its FAT's head entries
// contradict: the drive is examined only, and nothing is written to it.
constexpr StatusWord BootFamilyAgainstFat = 1u << 26;

extern const ClusterSizeRow Fat32ClusterTable[];
extern const uint8_t ValidClusterSizes[5];

StatusWord ValidateBootSector(LogicalDrive* drive);
StatusWord ReadBootArea(LogicalDrive* drive);
StatusWord ValidateStdDosBoot(LogicalDrive* drive);
StatusWord ValidateWin95Boot(LogicalDrive* drive);
StatusWord ValidateFat32Boot(LogicalDrive* drive);
// The parts of the boot program CheckBootCode looks at.
enum class BootCodeCheck { Jump, Marker, IoSysName, MsdosSysName };
// 0 when the boot program's part `check` is as the drive's system writes it.
int CheckBootCode(const LogicalDrive* drive, BootCodeCheck check);
int CheckFsLabel(const LogicalDrive* drive);
int CheckClusterSizeForVolume(const LogicalDrive* drive);
int CheckClusterSizeValue(const LogicalDrive* drive);
int CheckFat32FatSize(const LogicalDrive* drive);
int CheckLayoutBounds(const LogicalDrive* drive);
// Reads the three sectors of a boot area from partition sector `first` on:
// in one call, or, when that fails, one by one (an unreadable one stays
// zero). 0 when the first of them was read.
int ReadBootSectors(LogicalDrive* drive, uint32_t first, uint8_t* area);
int CheckBackupBootSector(LogicalDrive* drive);
int CopyVolumeIdFromBackup(LogicalDrive* drive);
