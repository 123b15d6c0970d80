// Moves between conventional memory and the extended-memory arena through
// the BIOS block move, with the bounds tests of every move; the size and
// driver queries of extended memory.
#include <cstdint>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/move_descriptor_layout.h"
#include "memory/ext_arena.h"
#include "memory/memory_report.h"
#include "platform/host_dos.h"
#include "platform/host_memory.h"

namespace {

constexpr uint8_t kXmsDriverAnswer = 0x80;
// One BIOS call moves at most 32768 words.
constexpr uint64_t kMaxMoveBytes = 65536;

uint32_t extSizeAtStartKb = 0;
// Changes to the arena's layout, and moves into each handle's block.
uint64_t arenaChanges = 0;
uint64_t blockChanges[kMaxExtHandles + 1] = {};

void PrepareDescriptor(uint8_t* table, unsigned desc, uint32_t linear) {
    Put16(table, desc + kDescLimit, kMoveSegmentLimit);
    Put8(table, desc + kDescLinear, static_cast<uint8_t>(linear));
    Put8(table, desc + kDescLinear + 1, static_cast<uint8_t>(linear >> 8));
    Put8(table, desc + kDescLinear + 2, static_cast<uint8_t>(linear >> 16));
    Put8(table, desc + kDescAccess, kMoveAccessRights);
    Put8(table, desc + kDescLimitHigh, 0);
    Put8(table, desc + kDescLinearHigh, static_cast<uint8_t>(linear >> 24));
}

// The 20-bit linear address a real-mode far pointer would have; on this
// machine only the descriptor table carries it, the move uses the pointer.
uint32_t ConventionalLinear(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFF);
}

}  // namespace

bool XmsDriverPresent() { return host::MultiplexXmsCheck() == kXmsDriverAnswer; }

uint32_t ExtendedMemoryKb() { return host::ExtendedMemorySizeKb(); }

uint64_t ExtBlockChanges(uint16_t handle) {
    // Both counts only grow: their sum stays the same only while both do.
    return arenaChanges + (handle <= kMaxExtHandles ? blockChanges[handle] : 0);
}
void NoteExtArenaChange() { ++arenaChanges; }

uint32_t ExtSizeAtStartKb() { return extSizeAtStartKb; }
void SetExtSizeAtStartKb(uint32_t kb) { extSizeAtStartKb = kb; }

int MoveExt(AppRecord* app, void* conventional, uint32_t arenaSide, uint32_t length,
            uint32_t offset, uint16_t direction) {
    const bool toExt = (direction & ToExt) != 0;
    const bool fromExt = (direction & FromExt) != 0;
    if (!app || !app->moveDescriptors || toExt == fromExt) return -1;
    if (toExt) {
        if ((direction & ExtAbsolute) || arenaSide > kMaxExtHandles)
            NoteExtArenaChange();
        else
            ++blockChanges[arenaSide];
    }

    const uint32_t conventionalLinear = ConventionalLinear(conventional);
    uint64_t arenaLinear = 0;
    uint64_t limit = 0;
    if (direction & ExtAbsolute) {
        arenaLinear = uint64_t(arenaSide) + offset + kExtBase;
        limit = kExtBase + uint64_t(ExtSizeAtStartKb()) * 1024;
    } else {
        const ExtBlockRecord* record =
            arenaSide <= 0xFFFF ? FindExtBlock(app, static_cast<uint16_t>(arenaSide)) : nullptr;
        if (!record) {
            MemoryReport(kMsgHandleNotListed, false,
                         {ArgStr(toExt ? "TO XMS" : "TO ABSOLUTE"), ArgInt(int(arenaSide))});
            MemoryReport(kMsgNoBlockAddress, false,
                         {ArgLong(offset), ArgStr(toExt ? "TO XMS" : "FROM XMS"), ArgInt(int(arenaSide))});
            return -1;
        }
        arenaLinear = uint64_t(record->start) + kExtBase + offset;
        limit = uint64_t(record->end) + kExtBase;
    }
    // A single call cannot move more than 64 KB: that is the limit as well.
    if (limit > arenaLinear + kMaxMoveBytes) limit = arenaLinear + kMaxMoveBytes;
    if (arenaLinear + length > limit) {
        const uint64_t start = toExt ? arenaLinear : conventionalLinear;
        MemoryReport(kMsgPastEnd, false,
                     {ArgStr(toExt ? "TO XMS" : "TO ABSOLUTE"), ArgLong(int64_t(limit)), ArgLong(int64_t(start)),
                      ArgLong(length)});
        return -1;
    }

    uint8_t* table = app->moveDescriptors;
    // The bounds above keep the arena side below 4 GB.
    const uint32_t arena32 = static_cast<uint32_t>(arenaLinear);
    PrepareDescriptor(table, kMoveSourceDesc, toExt ? conventionalLinear : arena32);
    PrepareDescriptor(table, kMoveDestDesc, toExt ? arena32 : conventionalLinear);

    if (length & 1) {
        if (MemoryReport(kMsgOddLength, true, {ArgLong(length)}) != 0) return -1;
    }
    const uint16_t words = static_cast<uint16_t>(length / 2);
    if (words == 0) return 0;
    const uint8_t status = host::BlockMove(table, words, conventional, toExt);
    if (status != 0) {
        MemoryReport(kMsgBlockMoveFailed, false, {ArgInt(status)});
        return -1;
    }
    return 0;
}

// `buffer` must have room for 64 bytes; a read that would pass the block's end fails with -1.
int LoadRecord64(AppRecord* app, void* buffer, uint16_t handle, uint32_t offset) {
    return MoveExt(app, buffer, handle, 64, offset, FromExt);
}
