// Extended memory above 1 MB as one byte array, the BIOS block move over it,
// and the conventional-memory budget.
#include "platform/host_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/move_descriptor_layout.h"

namespace host {
namespace {

constexpr uint32_t kLinearBase = 0x100000;  // arena byte 0
constexpr uint32_t kArenaCapKb = 15360;     // the program never uses more
constexpr size_t kBlockGaps = 512 * 2;      // the 2-byte gaps of 512 blocks
constexpr size_t kArenaSlack = 4096;
constexpr uint16_t kMaxMoveWords = 0x8000;

constexpr uint8_t kMoveOk = 0x00;
constexpr uint8_t kMoveBadAddress = 0x02;  // the BIOS's "exception interrupt error"

// Conventional memory a 640 KB PC leaves the program after DOS, drivers and
// the program's own code.
constexpr size_t kDefaultLowBudget = 520 * 1024;

struct Memory {
    uint16_t reportedKb = 65535;
    std::vector<uint8_t> arena;
    size_t lowBudget = kDefaultLowBudget;
    size_t lowInUse = 0;
};

size_t ArenaBytesFor(uint16_t reportedKb) {
    return size_t(std::min<uint32_t>(reportedKb, kArenaCapKb)) * 1024 + kBlockGaps + kArenaSlack;
}

Memory& State() {
    static Memory m = [] {
        Memory s;
        s.arena.assign(ArenaBytesFor(s.reportedKb), 0);
        return s;
    }();
    return m;
}

uint32_t Linear24(const uint8_t* table, unsigned desc) {
    return uint32_t(Get8(table, desc + kDescLinear)) | uint32_t(Get8(table, desc + kDescLinear + 1)) << 8 |
           uint32_t(Get8(table, desc + kDescLinear + 2)) << 16;
}

}  // namespace

uint16_t ExtendedMemorySizeKb() { return State().reportedKb; }

void SetReportedExtendedKb(uint32_t kb) {
    Memory& m = State();
    m.reportedKb = static_cast<uint16_t>(std::min<uint32_t>(kb, 65535));
    m.arena.assign(ArenaBytesFor(m.reportedKb), 0);
}

uint8_t BlockMove(const uint8_t* descriptors, uint16_t words, void* conventional, bool toExtended) {
    if (!descriptors || !conventional || words > kMaxMoveWords) return kMoveBadAddress;
    const uint32_t linear = Linear24(descriptors, toExtended ? kMoveDestDesc : kMoveSourceDesc);
    Memory& m = State();
    const size_t bytes = size_t(words) * 2;
    if (linear < kLinearBase) return kMoveBadAddress;
    const size_t offset = linear - kLinearBase;
    if (offset > m.arena.size() || bytes > m.arena.size() - offset) return kMoveBadAddress;
    if (bytes == 0) return kMoveOk;
    if (toExtended)
        std::memmove(m.arena.data() + offset, conventional, bytes);
    else
        std::memmove(conventional, m.arena.data() + offset, bytes);
    return kMoveOk;
}

uint8_t* ArenaBytes() { return State().arena.data(); }
size_t ArenaSize() { return State().arena.size(); }

bool ChargeLowMemory(size_t bytes) {
    Memory& m = State();
    if (bytes > m.lowBudget || m.lowInUse > m.lowBudget - bytes) return false;
    m.lowInUse += bytes;
    return true;
}

void ReleaseLowMemory(size_t bytes) {
    Memory& m = State();
    m.lowInUse -= std::min(bytes, m.lowInUse);
}

void SetLowMemoryBudget(size_t bytes) { State().lowBudget = bytes; }
size_t LowMemoryInUse() { return State().lowInUse; }
size_t LowMemoryBudget() { return State().lowBudget; }

}  // namespace host
