// Cylinder/head/sector addresses and absolute sector numbers: the one rule
// that turns either into the other, for a disk of `heads` heads and
// `perTrack` sectors per track (sectors count from 1 within a track).
#pragma once
#include <cstdint>

struct ChsAddress {
    uint32_t cylinder;
    uint32_t head;
    uint32_t sector;
};

constexpr uint64_t ChsToLba(uint64_t cylinder, uint64_t head, uint64_t sector, uint64_t heads, uint64_t perTrack) {
    return (cylinder * heads + head) * perTrack + sector - 1;
}

// `heads` and `perTrack` are not 0; the cylinder is not bounded here.
constexpr ChsAddress LbaToChs(uint64_t lba, uint64_t heads, uint64_t perTrack) {
    return {static_cast<uint32_t>(lba / (heads * perTrack)), static_cast<uint32_t>(lba / perTrack % heads),
            static_cast<uint32_t>(lba % perTrack + 1)};
}
