// The FAT32 file-chain verification: every file's chain in one FAT copy
// against its size, with a claim map that finds chains sharing clusters.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// Findings of one FAT copy (1 or 2); 0 when the claim map cannot be reserved.
uint32_t VerifyFileChains32(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                            const char* progressTitle);
// 0 when the cluster was unclaimed and is now claimed (or is 0); -1 when it
// was claimed already or a transfer failed.
int ClaimCluster32(AppRecord* app, uint16_t mapHandle, uint32_t cluster);
