// The claim map of the file-chain verification: an extended-memory block
// with one bit per cluster that notes which clusters a chain has already
// reached. Both families claim through here, whatever their entry width.
#pragma once
#include <cstdint>

struct AppRecord;

// Kilobytes of a claim map with a bit for each of `clusters` clusters.
uint32_t ClaimMapKb(uint64_t clusters);

// Claims `cluster` in the map: 0 when it was unclaimed and is now claimed
// (or is 0, which is never claimed); -1 when it was claimed already or a
// transfer failed. `slotBytes` is the caller's entry width; a bit serves
// for either.
int ClaimMapSlot(AppRecord* app, uint16_t mapHandle, uint32_t cluster, uint32_t slotBytes);

// Whether `cluster` is claimed in the map: 1 claimed, 0 not, -1 when the
// transfer failed.
int ClaimedInMap(AppRecord* app, uint16_t mapHandle, uint32_t cluster);
