// Claiming a cluster in a claim map: the slot holds the cluster's own number
// once claimed, 0 before.
#include "fat/claim_map.h"

#include "memory/byte_order.h"
#include "memory/ext_arena.h"

int ClaimMapSlot(AppRecord* app, uint16_t mapHandle, uint32_t cluster, uint32_t slotBytes) {
    const bool wide = slotBytes == 4;
    const uint32_t bytes = wide ? 4u : 2u;
    uint8_t slot[4] = {};
    if (MoveExt(app, slot, mapHandle, bytes, cluster * bytes, FromExt) != 0) return -1;
    if (cluster == 0) return 0;
    if ((wide ? Get32(slot, 0) : Get16(slot, 0)) != 0) return -1;
    if (wide)
        Put32(slot, 0, cluster);
    else
        Put16(slot, 0, static_cast<uint16_t>(cluster));
    return MoveExt(app, slot, mapHandle, bytes, cluster * bytes, ToExt) == 0 ? 0 : -1;
}
