// START's check of the names within each folder, for either width: two
// entries of one folder under the same 8.3 name, and long-name slots that
// belong to no entry or whose checksum is not that of the entry after them.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// FatFolderNames when a folder of the tables holds such names (their count
// goes to the drive record); 0 when none, or when a record or a sector of a
// folder cannot be read (the examination then notes the gap).
template <class W>
uint32_t CheckFolderNames(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables);
