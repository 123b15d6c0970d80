// The extended-memory arena's bookkeeping: reserving blocks under handles,
// zero-filling them, releasing them and compacting the arena afterwards.
#include "memory/ext_arena.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "core/app_record.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "memory/memory_report.h"

namespace {

constexpr uint32_t kKb = 1024;
// A block's `end` is one past its last byte, so the next block starts at `end + kGap`: after a
// block from 0 to 4096 comes one at 4098.
constexpr uint32_t kGap = 2;

// The sort reads `start` as a little-endian 32-bit field of the record.
static_assert(std::endian::native == std::endian::little);
constexpr uint16_t kStartOffset = offsetof(ExtBlockRecord, start);

// The lowest handle whose slot is free, or 0 when all 512 are in use.
uint16_t TakeFreeHandle(const AppRecord* app) {
    // Without a table the answer is the same as for a full one, so ReserveExtBlock gives up before
    // it writes to the table.
    if (!app->extHandleTable) return 0;
    // Handles count from 1 because 0 means none; handle k owns slot k - 1.
    for (uint16_t k = 1; k <= kMaxExtHandles; ++k)
        if (app->extHandleTable[k - 1] == 0) return k;
    return 0;
}

// Position of a handle's record in the block list, or -1.
int RecordIndex(const AppRecord* app, uint16_t handle) {
    int index = 0;
    // The bound ends the walk even if a damaged list loops back on itself.
    for (ListNode* node = app->extBlocks; node && index <= kMaxExtHandles; node = node->next, ++index)
        if (Payload<ExtBlockRecord>(node)->handle == static_cast<int16_t>(handle)) return index;
    return -1;
}

}  // namespace

// The record still belongs to the list: ReleaseExtBlock frees it, and CompactExtArena may change
// its `start` and `end`.
ExtBlockRecord* FindExtBlock(AppRecord* app, uint16_t handle) {
    if (!app) return nullptr;
    // One walk, with the bound of RecordIndex.
    int index = 0;
    for (ListNode* node = app->extBlocks; node && index <= kMaxExtHandles; node = node->next, ++index) {
        ExtBlockRecord* record = Payload<ExtBlockRecord>(node);
        if (record->handle == static_cast<int16_t>(handle)) return record;
    }
    return nullptr;
}

int ReserveExtBlock(AppRecord* app, uint32_t kb) {
    if (!app) return -1;
    ListNode* last = ListLast(app->extBlocks);
    const uint64_t start = last ? uint64_t(Payload<ExtBlockRecord>(last)->end) + kGap : 0;
    // The gaps are not counted in freeExtKb: a block that would pass the
    // arena's last address is refused as too large as well.
    if (app->freeExtKb < kb || start + uint64_t(kb) * kKb > uint64_t(kMaxExtKb) * kKb) {
        MemoryReport(kMsgNotEnoughExt, false, {ArgLong(kb)});
        return -1;
    }

    const uint16_t handle = TakeFreeHandle(app);
    if (handle == 0) {
        MemoryReport(kMsgAllHandlesInUse, false);
        MemoryReport(kMsgExtNoHandle, false);
        return -1;
    }

    NoteExtArenaChange();
    ExtBlockRecord* record = nullptr;
    if (AllocGroup({Slot(record, sizeof(ExtBlockRecord))}) != 0) return -1;
    record->handle = static_cast<int16_t>(handle);
    record->sizeKb = kb;
    record->start = static_cast<uint32_t>(start);
    record->end = static_cast<uint32_t>(start + uint64_t(kb) * kKb);
    if (ListAppend(&app->extBlocks, record) != 0) {
        FreeGroup({record});
        return -1;
    }
    app->extHandleTable[handle - 1] = handle;
    app->freeExtKb -= kb;

    if (ClearExtBlock(handle, 0, kb) != 0) {
        // The block cannot be used: take the reservation back (it is the top one).
        ListRemoveAt(&app->extBlocks, static_cast<uint16_t>(ListCount(app->extBlocks) - 1));
        app->extHandleTable[handle - 1] = 0;
        app->freeExtKb += kb;
        return -1;
    }
    return handle;
}

int ClearExtBlock(uint16_t handle, uint32_t offset, uint32_t kb) {
    // Zeros from the program's own constant block, 32 KB a move: a FAT
    // image of a large volume is hundreds of megabytes.
    static const std::array<uint8_t, 32 * kKb> kZeros{};
    constexpr uint32_t kMoveKb = kZeros.size() / kKb;
    for (uint32_t i = 0; i < kb; i += kMoveKb) {
        const uint32_t now = std::min(kMoveKb, kb - i);
        // A move to the arena only reads its buffer.
        if (MoveExt(gApp, const_cast<uint8_t*>(kZeros.data()), handle, now * kKb, offset + kKb * i, ToExt) != 0) {
            MemoryReport(kMsgClearFailed, false);
            return -1;
        }
    }
    return 0;
}

int ReleaseExtBlock(AppRecord* app, uint16_t* handleSlot) {
    const int16_t h = handleSlot ? static_cast<int16_t>(*handleSlot) : 0;
    if (h > static_cast<int16_t>(kMaxExtHandles)) {
        MemoryReport(kMsgHandleTooHigh, false, {ArgInt(h)});
        return 24;
    }
    if (h <= 0) {
        MemoryReport(kMsgHandleNotPositive, false, {ArgInt(h)});
        return 25;
    }
    if (!app || !app->extHandleTable || app->extHandleTable[h - 1] == 0) {
        MemoryReport(kMsgHandleNotInUse, false, {ArgInt(h)});
        return -6;
    }
    const int index = RecordIndex(app, static_cast<uint16_t>(h));
    if (index < 0) {
        MemoryReport(kMsgHandleWithoutRecord, false, {ArgInt(h)});
        return -7;
    }
    NoteExtArenaChange();
    const ExtBlockRecord* record = Payload<ExtBlockRecord>(ListAt(app->extBlocks, uint16_t(index)));
    app->freeExtKb += record->sizeKb;
    ListRemoveAt(&app->extBlocks, static_cast<uint16_t>(index));
    *handleSlot = 0;
    app->extHandleTable[h - 1] = 0;
    CompactExtArena(app);
    return 0;
}

int CompactExtArena(AppRecord* app) {
    if (!app) return -1;
    NoteExtArenaChange();
    ListSortByLong(app->extBlocks, kStartOffset);
    uint32_t next = 0;
    uint32_t visited = 0;
    for (ListNode* node = app->extBlocks; node && visited <= kMaxExtHandles; node = node->next, ++visited) {
        ExtBlockRecord* record = Payload<ExtBlockRecord>(node);
        if (record->start < next) {
            MemoryReport(kMsgArenaOutOfOrder, false);
            return -1;
        }
        if (record->start > next) {
            uint8_t* buffer = nullptr;
            if (AllocGroup({Slot(buffer, kKb)}) != 0) return -1;
            const uint16_t handle = static_cast<uint16_t>(record->handle);
            for (uint32_t i = 0; i < record->sizeKb; ++i) {
                MoveExt(app, buffer, handle, kKb, kKb * i, FromExt);
                MoveExt(app, buffer, next + kKb * i, kKb, 0, ToExt | ExtAbsolute);
            }
            record->start = next;
            record->end = next + uint32_t(record->sizeKb) * kKb;
            FreeGroup({buffer});
        }
        next = record->end + kGap;
    }
    return 0;
}
