// Pieces of the relational tables shared by both FAT families: record
// building, table sizes, the walk bounds and the running numbers.
#include "fat/relational_tables.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "core/dir_entry_layout.h"
#include "memory/ext_arena.h"
#include "ui/running_number.h"
#include "ui/text.h"

namespace {

// Places of the running numbers in the processing status panel.
constexpr int16_t kNumberX = 399;
constexpr int16_t kDirectoryNumberY = 263;
constexpr int16_t kFileNumberY = 283;
constexpr int16_t kNumberWidth = 65;
constexpr int kNumberColor = 0;

void ShowNumber(int16_t y, uint32_t number) {
    DrawRunningNumber(kNumberX, y, StandardFont(), kNumberColor, kNumberWidth, static_cast<int32_t>(number));
}

}  // namespace

uint32_t RelationalTableKb(uint32_t count) {
    const uint64_t kb = uint64_t(count) * kEntryRecordSize / 1024 + 1;
    return static_cast<uint32_t>(kb > kMaxExtKb ? kMaxExtKb : kb);
}

void BuildEntryRecord(uint8_t* record, const uint8_t* dirEntry) {
    // Callers pass uninitialised stack buffers, so bytes 32 to 63 must be cleared before the
    // record is stored.
    std::memset(record, 0, kEntryRecordSize);
    std::memcpy(record + EntryRecordDirEntry, dirEntry, kEntryRecordDirEntrySize);
}

void ResetEntryRecord(uint8_t* record, uint16_t level) {
    Put32(record, EntryRecordFirstFile, 0);
    Put32(record, EntryRecordParent, 0);
    Put16(record, EntryRecordFileCount, 0);
    Put16(record, EntryRecordLevel, level);
}

void BuildRootRecord(uint8_t* record) {
    std::memset(record, 0, kEntryRecordSize);
    // Copies exactly the 11 name bytes, without the literal's terminator; the attribute byte
    // follows at offset 11.
    std::memcpy(record + EntryRecordDirEntry + kDeName, "\\          ", kDeNameSize + kDeExtSize);
    record[EntryRecordAttribute] = kAttrDirectory;
}

bool MayEnterDirectory(const DirectoryPath* parent, uint32_t cluster, RelationalTables* tables) {
    const uint16_t level = parent ? static_cast<uint16_t>(parent->level + 1) : 1;
    // A tree deeper than the bound is no damage, but what lies below it is
    // not seen: the examination is cut short there.
    if (level > kMaxDirectoryDepth) {
        NoteExaminationGap(kGapBound);
        return false;
    }
    // The path is at most kMaxDirectoryDepth long, so the search is bounded.
    for (const DirectoryPath* p = parent; p; p = p->parent)
        if (p->firstCluster == cluster) {
            tables->walkBoundReached = 1;
            return false;
        }
    return true;
}

void ShowDirectoryNumber(uint32_t number) { ShowNumber(kDirectoryNumberY, number); }
void ShowFileNumber(uint32_t number) { ShowNumber(kFileNumberY, number); }

// A build that fails between its two reserves holds only the file table, so each handle is tested
// separately.
void ReleaseRelationalTables(AppRecord* app, RelationalTables* tables) {
    if (tables->dirTable) ReleaseExtBlock(app, &tables->dirTable);
    if (tables->fileTable) ReleaseExtBlock(app, &tables->fileTable);
}
