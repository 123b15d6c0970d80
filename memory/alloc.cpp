// Grouped allocation of zero-filled conventional-memory blocks, charged
// against the machine's conventional-memory budget.
#include "memory/alloc.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "memory/memory_report.h"
#include "platform/host_memory.h"

namespace {

constexpr uint32_t kMaxBlockSize = 65535;

// Each block is preceded by a header holding its size, so that the release
// gives back exactly the charge it took. The header keeps the block aligned.
struct alignas(std::max_align_t) BlockHeader {
    uint32_t size;
};
constexpr size_t kHeaderSize = sizeof(BlockHeader);

// Set while message 23 is on its way: the message routine allocates too, and
// a failure inside it must not report again.
bool reportingFailure = false;

void* AllocBlock(uint32_t size) {
    if (size > kMaxBlockSize) return nullptr;
    if (!host::ChargeLowMemory(size)) return nullptr;
    void* raw = std::calloc(1, kHeaderSize + size);
    if (!raw) {
        host::ReleaseLowMemory(size);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    return static_cast<unsigned char*>(raw) + kHeaderSize;
}

const BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<const BlockHeader*>(static_cast<const unsigned char*>(block) - kHeaderSize);
}

void ReportFailure(uint32_t size) {
    if (reportingFailure) return;
    reportingFailure = true;
    // Sizes beyond 16 bits are told in kilobytes (rounded up), so that no
    // size is printed wrapped.
    if (size <= 0xFFFF)
        MemoryReport(kMsgLowMemoryBytes, false, {ArgUInt(size)});
    else
        MemoryReport(kMsgLowMemoryKb, false, {ArgUInt(std::min<uint32_t>((size + 1023) / 1024, 0xFFFF))});
    reportingFailure = false;
}

}  // namespace

int AllocGroup(std::initializer_list<AllocSlot> pairs) {
    for (const AllocSlot& pair : pairs) {
        void* block = AllocBlock(pair.size);
        pair.store(pair.slot, block);
        if (!block) {
            ReportFailure(pair.size);
            return -1;
        }
    }
    return 0;
}

void FreeGroup(std::initializer_list<const void*> blocks) {
    for (const void* block : blocks) {
        if (!block) continue;
        const BlockHeader* header = HeaderOf(block);
        host::ReleaseLowMemory(header->size);
        std::free(const_cast<BlockHeader*>(header));
    }
}

uint32_t BlockSize(const void* block) { return block ? HeaderOf(block)->size : 0; }
