// Storing one 64-byte record of the relational tables: directories go to the
// DirectoryTable, everything else to the FileTable, at that table's write
// position.
#include "directory/dir_entry_layout.h"
#include "fat/relational_tables.h"
#include "memory/ext_arena.h"

int StoreEntryRecord(AppRecord* app, const uint8_t* record, RelationalTables* tables) {
    const bool directory = (record[EntryRecordAttribute] & kAttrDirectory) != 0;
    const uint16_t handle = directory ? tables->dirTable : tables->fileTable;
    const uint32_t offset = directory ? tables->dirWritePos : tables->fileWritePos;
    return MoveExt(app, const_cast<uint8_t*>(record), handle, kEntryRecordSize, offset, ToExt) == 0 ? 0 : -1;
}
