// The message routine (placeholder until the box is wired).
#include "messages/message.h"

#include <cstdio>
#include <utility>

namespace {
MessageObserver gObserver;
}

void SetMessageObserver(MessageObserver observer) { gObserver = std::move(observer); }

int16_t ProcessGeneralMessages(int16_t number, uint32_t flags, const HotSpot* hotSpots, MsgArgs args) {
    if (gObserver) return gObserver(number, flags, hotSpots, std::span<const MsgArg>(args.begin(), args.size()));
    std::printf("Message %d\n", number);
    return (flags & MsgAsk) ? int16_t(-1) : int16_t(0);
}
