// File-chain verification of a FAT32 drive: the shared chain rules over the
// 32-bit entry width.
#include "fat32/file_chains32.h"

#include "app/app_record.h"
#include "fat/fat_width.h"
#include "fat/file_chains.h"

int ClaimCluster32(AppRecord* app, uint16_t mapHandle, uint32_t cluster) {
    return ClaimCluster<Fat32Width>(app, mapHandle, cluster);
}

uint32_t VerifyFileChains32(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                            const char* progressTitle) {
    return VerifyFileChains<Fat32Width>(app, drive, tables, copy, progressTitle);
}
