// START's check of each folder's own entries, for either width: the entry
// that names a folder carries no size, and the folder opens with "." naming
// itself and ".." naming the folder that holds it (0 for the root).
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// FatFolderEntries when a folder of the tables fails the check (the count
// goes to the drive record); 0 when none, or when a record or a folder's
// first sector cannot be read (the examination then notes the gap).
template <class W>
uint32_t CheckFolderEntries(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables);

// Whether a ".." entry naming `named` names the root, as FAT32 writers
// differ on: 0, or the root's own cluster.
bool NamesRoot(const LogicalDrive* drive, uint32_t named);
