// The file-chain verification of either width: every file's chain in one
// FAT copy followed for as many clusters as its size needs, against a claim
// map of the clusters earlier chains reached; and the relational check that
// builds the tables and verifies both copies.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// 0 when the cluster was unclaimed and is now claimed (or is 0); -1 when it
// was claimed already, lies past any map the arena can hold, or a transfer
// failed. The map's slots are one entry wide.
template <class W>
int ClaimCluster(AppRecord* app, uint16_t mapHandle, uint32_t cluster);

// Findings of one FAT copy (1 or 2); 0 when the claim map cannot be reserved.
template <class W>
uint32_t VerifyFileChains(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                          const char* progressTitle);

// Builds the relational tables and adds the chain findings of both copies; a
// walk stopped by a bound is a cross-link in both. Nothing when the tables
// cannot be had.
template <class W>
void CheckRelationalData(LogicalDrive* drive, uint32_t* findings);
