// Claiming a cluster in a claim map: bit (cluster % 16) of the 16-bit word
// cluster / 16, moved as one word (the block move takes even lengths).
#include "fat/claim_map.h"

#include "core/byte_order.h"
#include "memory/ext_arena.h"

namespace {

constexpr uint32_t kBitsPerWord = 16;

uint32_t WordOffset(uint32_t cluster) { return cluster / kBitsPerWord * 2; }
uint16_t BitOf(uint32_t cluster) { return static_cast<uint16_t>(1u << (cluster % kBitsPerWord)); }

}  // namespace

uint32_t ClaimMapKb(uint64_t clusters) {
    const uint64_t kb = (clusters + 7) / 8 / 1024 + 1;
    return static_cast<uint32_t>(kb > kMaxExtKb ? kMaxExtKb : kb);
}

int ClaimMapSlot(AppRecord* app, uint16_t mapHandle, uint32_t cluster, uint32_t /*slotBytes*/) {
    uint8_t word[2] = {};
    if (MoveExt(app, word, mapHandle, 2, WordOffset(cluster), FromExt) != 0) return -1;
    if (cluster == 0) return 0;
    const uint16_t bits = Get16(word, 0);
    if (bits & BitOf(cluster)) return -1;
    Put16(word, 0, static_cast<uint16_t>(bits | BitOf(cluster)));
    return MoveExt(app, word, mapHandle, 2, WordOffset(cluster), ToExt) == 0 ? 0 : -1;
}

int ClaimedInMap(AppRecord* app, uint16_t mapHandle, uint32_t cluster) {
    uint8_t word[2] = {};
    if (MoveExt(app, word, mapHandle, 2, WordOffset(cluster), FromExt) != 0) return -1;
    return (Get16(word, 0) & BitOf(cluster)) != 0 ? 1 : 0;
}
