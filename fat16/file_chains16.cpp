// File-chain verification of a FAT16 drive (placeholder).
#include "app/app_record.h"
#include "fat16/fat_analysis16.h"
#include "fat16/relational_tables.h"
#include "memory/ext_arena.h"

void ReleaseRelationalTables(AppRecord* app, RelationalTables* tables) {
    if (tables->dirTable) ReleaseExtBlock(app, &tables->dirTable);
    if (tables->fileTable) ReleaseExtBlock(app, &tables->fileTable);
}
uint32_t VerifyFileChains16(AppRecord*, LogicalDrive*, RelationalTables*, uint16_t, const char*) { return 0; }
int ClaimCluster16(AppRecord*, uint16_t, uint16_t) { return -1; }
void CheckRelationalData16(LogicalDrive*, uint32_t*) {}
