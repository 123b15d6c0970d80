#include "bootsector/boot_rebuild.h"
uint16_t RebuildDos5BootSector(LogicalDrive*) { return 0; }
int RebuildWin95BootSector(LogicalDrive*) { return 0; }
int RebuildFat32BootArea(LogicalDrive*) { return 0; }
uint16_t FatSizeForVolume1216(uint32_t, uint32_t, uint8_t) { return 0; }
int RebuildBootArea(LogicalDrive*) { return 0; }
