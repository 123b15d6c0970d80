// Extended memory above 1 MB as one byte array, the BIOS block move over it,
// and the conventional-memory budget.
#include "platform/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/move_descriptor_layout.h"
#include "platform/host_video.h"

namespace host {
namespace {

constexpr uint32_t kLinearBase = 0x100000;  // arena byte 0
constexpr size_t kBlockGaps = 512 * 2;      // the 2-byte gaps of 512 blocks
constexpr size_t kArenaSlack = 4096;
constexpr uint16_t kMaxMoveWords = 0x8000;

constexpr uint8_t kMoveOk = 0x00;
constexpr uint8_t kMoveBadAddress = 0x02;  // the BIOS's "exception interrupt error"

// Conventional memory a 640 KB PC leaves the program after DOS, drivers and
// the program's own code.
constexpr size_t kDefaultLowBudget = 520 * 1024;

// The arena's bytes: anonymous memory whose pages the host maps, zero, only
// when they are first written, so untouched extended memory costs nothing.
class ArenaBuffer {
public:
    ArenaBuffer() = default;
    ArenaBuffer(const ArenaBuffer&) = delete;
    ArenaBuffer& operator=(const ArenaBuffer&) = delete;
    ~ArenaBuffer() { Unmap(); }

    void Assign(size_t bytes) {
        Unmap();
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "tov: the extended memory (%zu bytes) cannot be had: %s\n", bytes,
                         std::strerror(errno));
            std::exit(2);
        }
        data_ = static_cast<uint8_t*>(p);
        size_ = bytes;
    }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    void Unmap() {
        if (data_) munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

struct Memory {
    uint32_t reportedKb = HostSpareKb();
    ArenaBuffer arena;
    // Past this byte the arena still holds the zeros it was made with.
    size_t writtenEnd = 0;
    size_t lowBudget = kDefaultLowBudget;
    size_t lowInUse = 0;
};

size_t ArenaBytesFor(uint32_t reportedKb) { return size_t(reportedKb) * 1024 + kBlockGaps + kArenaSlack; }

Memory& State() {
    static Memory m;
    if (!m.arena.data()) m.arena.Assign(ArenaBytesFor(m.reportedKb));
    return m;
}

uint32_t Linear32(const uint8_t* table, unsigned desc) {
    return uint32_t(Get8(table, desc + kDescLinear)) | uint32_t(Get8(table, desc + kDescLinear + 1)) << 8 |
           uint32_t(Get8(table, desc + kDescLinear + 2)) << 16 | uint32_t(Get8(table, desc + kDescLinearHigh)) << 24;
}

}  // namespace

uint32_t HostSpareKb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return 0;
    const uint64_t halfKb = uint64_t(pages) * uint64_t(pageBytes) / 2 / 1024;
    return static_cast<uint32_t>(std::min<uint64_t>(halfKb, kMaxReportedKb));
}

uint32_t ExtendedMemorySizeKb() { return State().reportedKb; }

void SetReportedExtendedKb(uint32_t kb) {
    Memory& m = State();
    m.reportedKb = std::min(kb, kMaxReportedKb);
    m.arena.Assign(ArenaBytesFor(m.reportedKb));
    m.writtenEnd = 0;
}

uint8_t BlockMove(const uint8_t* descriptors, uint16_t words, void* conventional, bool toExtended) {
    WorkTick();
    if (!descriptors || !conventional || words > kMaxMoveWords) return kMoveBadAddress;
    const uint32_t linear = Linear32(descriptors, toExtended ? kMoveDestDesc : kMoveSourceDesc);
    Memory& m = State();
    const size_t bytes = size_t(words) * 2;
    if (linear < kLinearBase) return kMoveBadAddress;
    const size_t offset = linear - kLinearBase;
    if (offset > m.arena.size() || bytes > m.arena.size() - offset) return kMoveBadAddress;
    if (bytes == 0) return kMoveOk;
    if (toExtended) {
        // Zeros over zeros change nothing; skipping them leaves untouched
        // pages unmapped (reading them costs no memory).
        uint8_t* target = m.arena.data() + offset;
        const auto* source = static_cast<const uint8_t*>(conventional);
        const bool zeros = AllZeroBytes(source, bytes);
        if (zeros && offset >= m.writtenEnd) return kMoveOk;  // not even read: no page is touched
        if (!(zeros && AllZeroBytes(target, bytes))) {
            std::memmove(target, source, bytes);
            m.writtenEnd = std::max(m.writtenEnd, offset + bytes);
        }
    }
    else
        std::memmove(conventional, m.arena.data() + offset, bytes);
    return kMoveOk;
}

uint8_t* ArenaBytes() {
    // Whoever holds the bytes may write any of them.
    Memory& m = State();
    m.writtenEnd = m.arena.size();
    return m.arena.data();
}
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
