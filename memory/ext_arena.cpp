// The extended-memory arena.
#include "memory/ext_arena.h"

int XmsDriverPresent() { return 0; }
uint16_t ExtendedMemoryKb() { return 0; }
int ReserveExtBlock(AppRecord*, uint16_t) { return -1; }
int ReleaseExtBlock(AppRecord*, uint16_t*) { return -1; }
int CompactExtArena(AppRecord*) { return -1; }
int ClearExtBlock(uint16_t, uint32_t, uint16_t) { return -1; }
int MoveExt(AppRecord*, void*, uint32_t, uint32_t, uint32_t, uint16_t) { return -1; }
int LoadRecord64(AppRecord*, void*, uint16_t, uint32_t) { return -1; }
uint16_t ExtSizeAtStartKb() { return 0; }
void SetExtSizeAtStartKb(uint16_t) {}
