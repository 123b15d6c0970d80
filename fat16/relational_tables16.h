// The FAT16 walk of a drive's directory tree into the relational tables:
// the fixed root, then each subdirectory along its chain in the PrimaryFat,
// and the file-chain verification of one FAT copy.
#pragma once
#include <cstdint>

#include "fat/relational_tables.h"

struct AppRecord;
struct LogicalDrive;

int BuildRelationalTables16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables);
int CountRootDirectory16(LogicalDrive* drive, RelationalTables* tables);
int CountDirectory16(LogicalDrive* drive, uint16_t firstCluster, const DirectoryPath* parent,
                     RelationalTables* tables);
int32_t StoreRootFiles16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables);
int StoreDirectory16(AppRecord* app, LogicalDrive* drive, uint8_t* dirRecord, const DirectoryPath* parent,
                     RelationalTables* tables);
int32_t StoreDirectoryFiles16(AppRecord* app, LogicalDrive* drive, const uint8_t* dirRecord,
                              RelationalTables* tables);

// Findings of one FAT copy (1 or 2) from every file's chain; 0 when the
// claim map cannot be reserved.
uint32_t VerifyFileChains16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables,
                            uint16_t copy, const char* progressTitle);
// 0 when the cluster was unclaimed and is now claimed (or is 0); -1 when
// it was claimed already or a transfer failed.
int ClaimCluster16(AppRecord* app, uint16_t mapHandle, uint16_t cluster);
