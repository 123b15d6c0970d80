// Grouped allocation of zero-filled conventional-memory blocks. A failure is
// reported to the operator here (message 23) so that callers only test for -1.
#pragma once
#include <cstdint>
#include <initializer_list>

// One (slot, size) pair of a grouped allocation.
struct AllocSlot {
    void* slot;                          // address of the caller's pointer
    void (*store)(void* slot, void* block);
    uint32_t size;                       // bytes; at most 65535
};

template <class T>
AllocSlot Slot(T*& pointer, uint32_t size) {
    return {&pointer, [](void* s, void* b) { *static_cast<T**>(s) = static_cast<T*>(b); }, size};
}

// Allocates each block in order, zero-filled, into its slot. On the first
// failure: message 23 with that size, the failing slot gets null, later slots
// are untouched, and the result is -1. Earlier blocks stay allocated.
int AllocGroup(std::initializer_list<AllocSlot> pairs);

// Frees each block (null is ignored). The caller's slots are not cleared.
void FreeGroup(std::initializer_list<const void*> blocks);

// The size a block was allocated with (0 for null).
uint32_t BlockSize(const void* block);
