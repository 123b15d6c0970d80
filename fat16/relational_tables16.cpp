// Building the relational tables of a FAT16 drive (placeholder).
#include "fat16/relational_tables.h"

int BuildRelationalTables16(AppRecord*, LogicalDrive*, RelationalTables*) { return -1; }
int CountRootDirectory16(LogicalDrive*, RelationalTables*) { return -1; }
int CountDirectory16(LogicalDrive*, uint16_t, const DirectoryPath*, RelationalTables*) { return -1; }
int32_t StoreRootFiles16(AppRecord*, RelationalTables*, const uint8_t*, uint16_t) { return -1; }
int StoreDirectory16(AppRecord*, LogicalDrive*, uint8_t*, const DirectoryPath*, RelationalTables*) { return -1; }
int32_t StoreDirectoryFiles16(AppRecord*, LogicalDrive*, const uint8_t*, RelationalTables*) { return -1; }
