// Boot-area validation (placeholder definitions until the checks land).
#include "bootsector/boot_validate.h"

const ClusterSizeRow Fat32ClusterTable[] = {
    {0x82000u, 1}, {16777216u, 8}, {33554432u, 16}, {67108864u, 32}, {0, 64}};
const uint8_t ValidClusterSizes[5] = {1, 8, 16, 32, 64};

StatusWord ValidateBootSector(LogicalDrive*) { return 0; }
StatusWord ReadBootArea(LogicalDrive*) { return 0; }
StatusWord ValidateStdDosBoot(LogicalDrive*) { return 0; }
StatusWord ValidateWin95Boot(LogicalDrive*) { return 0; }
StatusWord ValidateFat32Boot(LogicalDrive*) { return 0; }
int CheckBootCode(const LogicalDrive*, int) { return 0; }
int CheckFsLabel(const LogicalDrive*) { return 0; }
int CheckClusterSizeForVolume(const LogicalDrive*) { return 0; }
int CheckClusterSizeValue(const LogicalDrive*) { return 0; }
int CheckFat32FatSize(const LogicalDrive*) { return 0; }
int CheckBackupBootSector(LogicalDrive*) { return 0; }
int CopyVolumeIdFromBackup(LogicalDrive*) { return 0; }
