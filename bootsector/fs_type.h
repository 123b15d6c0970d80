// File-system type of a logical drive, the manual chooser, and the system id
// of a rebuilt partition entry.
#pragma once
#include <cstdint>
#include <functional>

struct LogicalDrive;
struct PhysicalDrive;

// A row of a cluster-size table: volumes below `limit` sectors use
// `sectorsPerCluster`; the row with limit 0 ends the table.
struct ClusterSizeRow {
    uint32_t limit;
    uint8_t sectorsPerCluster;
};
extern const ClusterSizeRow Fat16ClusterTable[];

// The drive's type from its own evidence: a sound boot sector (or FAT32
// backup), else the width of the FAT's head entries found on the disk with
// the partition id, else the partition's size. Where these disagree, message
// 73 names them and the chooser decides; a choice the FAT contradicts sets
// BootFamilyAgainstFat in the drive's BootStatus.
uint16_t DetectFileSystemType(LogicalDrive* drive);
uint16_t ChooseFileSystemType(char driveLetter);
// Where the chooser would open, an observer (the report) may answer in the
// operator's place; an empty function opens the window again.
using TypeChoiceObserver = std::function<uint16_t(char driveLetter)>;
void SetTypeChoiceObserver(TypeChoiceObserver observer);
uint16_t ChoosePartitionSystemId(const PhysicalDrive* p, uint16_t startHead, uint16_t startCylinder,
                                 uint32_t sizeSectors);
int IsDos5BootSector(const LogicalDrive* drive);
int IsWin95BootSector(const LogicalDrive* drive);
int IsFat32BootArea(const LogicalDrive* drive);
int CheckFat1216Layout(const uint8_t* bootSector);
int CheckFat32Extras(const uint8_t* bootArea, uint32_t* findings);
uint8_t LookupSectorsPerCluster(uint32_t totalSectors, const ClusterSizeRow* table);

// The family a boot sector's BPB describes: 12 or 16 (a 16-bit FAT size; 12
// when its cluster count is below 4,085 and the FAT sized for it), 32, or 0
// when its fields describe no volume.
int BpbFamily(const uint8_t* bootSector);
// A drive this system examines but never repairs: its partition id or its
// boot sector says FAT12.
bool IsFat12Drive(const LogicalDrive* drive);
// START's word for a FAT12 drive: message 48 names it; its boot-sector
// findings stay without a verdict and its FAT is not examined, so nothing
// selects it for repair.
void LeaveFat12DriveAlone(LogicalDrive* drive);
// START's word for a drive whose FAT contradicts the type chosen for it:
// its boot-sector findings stay without a verdict and its FAT is not
// examined in that type, so nothing selects it for repair.
void LeaveDriveAgainstFatAlone(LogicalDrive* drive);
