// File-chain verification of a FAT16 drive: the shared chain rules over the
// 16-bit entry width.
#include "app/app_record.h"
#include "fat/fat_width.h"
#include "fat/file_chains.h"
#include "fat16/fat_analysis16.h"
#include "fat16/relational_tables16.h"

int ClaimCluster16(AppRecord* app, uint16_t mapHandle, uint16_t cluster) {
    return ClaimCluster<Fat16Width>(app, mapHandle, cluster);
}

uint32_t VerifyFileChains16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                            const char* progressTitle) {
    return VerifyFileChains<Fat16Width>(app, drive, tables, copy, progressTitle);
}

void CheckRelationalData16(LogicalDrive* drive, uint32_t* findings) { CheckRelationalData<Fat16Width>(drive, findings); }
