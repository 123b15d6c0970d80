// Grouped allocation of zero-filled conventional-memory blocks.
#include "memory/alloc.h"

int AllocGroup(std::initializer_list<AllocSlot>) { return -1; }
void FreeGroup(std::initializer_list<const void*>) {}
uint32_t BlockSize(const void*) { return 0; }
