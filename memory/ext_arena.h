// The extended-memory arena: blocks of whole kilobytes under handles 1 to
// 512, packed from offset 0 with 2-byte gaps, moved with the BIOS block move.
#pragma once
#include <cstdint>

struct AppRecord;

// Direction flags of MoveExt.
constexpr uint16_t ToExt = 1;
constexpr uint16_t FromExt = 2;
constexpr uint16_t ExtAbsolute = 4;

constexpr uint32_t kExtBase = 0x100000;     // linear address of arena byte 0
constexpr uint16_t kMaxExtHandles = 512;
// The arena's linear addresses are 32 bits wide: it ends below 4 GB, the
// first megabyte below it not counted.
constexpr uint32_t kMaxExtKb = 0xFFFFFFFFu / 1024 - kExtBase / 1024;

// Payload of an `extBlocks` node (16 bytes as kept in the list).
struct ExtBlockRecord {
    int16_t handle;
    uint16_t unused;
    uint32_t sizeKb;
    uint32_t start;
    uint32_t end;
};
static_assert(sizeof(ExtBlockRecord) == 16);

// The bookkeeping record of a handle's block, or null when the list has none.
ExtBlockRecord* FindExtBlock(AppRecord* app, uint16_t handle);

// Whether an extended-memory driver answers the multiplex check (the
// program manages extended memory itself and will not run beside one).
bool XmsDriverPresent();
uint32_t ExtendedMemoryKb();

int ReserveExtBlock(AppRecord* app, uint32_t kb);
int ReleaseExtBlock(AppRecord* app, uint16_t* handleSlot);
int CompactExtArena(AppRecord* app);
int ClearExtBlock(uint16_t handle, uint32_t offset, uint32_t kb);

// Conventional side: `conventional`. Arena side: a handle, or with
// ExtAbsolute an arena byte offset. `offset` is added on the arena side.
int MoveExt(AppRecord* app, void* conventional, uint32_t arenaSide, uint32_t length,
            uint32_t offset, uint16_t direction);

// A count that grows with every change to a handle's block: each move into
// it, and each block reserved, released or moved anywhere in the arena. A
// copy of the block's bytes taken at one count is what it holds while the
// count stays the same.
uint64_t ExtBlockChanges(uint16_t handle);
// Notes a change to the arena's layout (every count grows).
void NoteExtArenaChange();

int LoadRecord64(AppRecord* app, void* buffer, uint16_t handle, uint32_t offset);

// The extended memory size found at start-up (after the cap), in kilobytes;
// the limit of absolute moves.
uint32_t ExtSizeAtStartKb();
void SetExtSizeAtStartKb(uint32_t kb);
