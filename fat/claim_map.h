// The claim map of the file-chain verification: an extended-memory block
// with one slot per cluster that notes which clusters a chain has already
// reached. Both families claim through here, each with its slot width.
#pragma once
#include <cstdint>

struct AppRecord;

// Claims `cluster` in the map whose slots are `slotBytes` (2 or 4) wide:
// 0 when it was unclaimed and is now claimed (or is 0, which is never
// claimed); -1 when it was claimed already or a transfer failed.
int ClaimMapSlot(AppRecord* app, uint16_t mapHandle, uint32_t cluster, uint32_t slotBytes);
