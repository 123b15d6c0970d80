// The one routine through which every message box is shown.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/message_args.h"

struct AppRecord;

// Flags: every call sets exactly one of the first three.
constexpr uint32_t MsgAsk = 0x1;
constexpr uint32_t MsgWait = 0x2;
constexpr uint32_t MsgKeep = 0x4;
constexpr uint32_t MsgLeft = 0x10;

// A clickable rectangle (edges included) with a 16-bit code; lists end with
// a record whose code is -1.
struct HotSpot {
    void* payload;
    int16_t x1, y1, x2, y2;
    int16_t code;
};
constexpr int16_t kHotSpotEnd = -1;

// Shows message `number` (0-47). MsgAsk: 0 yes, -1 no. MsgWait, MsgKeep: 0.
int16_t ProcessGeneralMessages(int16_t number, uint32_t flags, const HotSpot* hotSpots,
                               MsgArgs args = {});

// Takes the box a MsgKeep message left standing off the screen, giving back
// what it covered; nothing when none stands.
void RemoveKeptBox(AppRecord* app);

// Tests replace the box with an observer that sees every call and answers
// it; pass an empty function to show real boxes again.
using MessageObserver =
    std::function<int16_t(int16_t number, uint32_t flags, const HotSpot* hotSpots,
                          std::span<const MsgArg> args)>;
void SetMessageObserver(MessageObserver observer);

// A call whose flags, hot spots or arguments do not fit its number's
// catalogue row or its text is a programming error: each mismatch is one
// line on standard error, is counted, and goes to the reporter (tests make
// it a failure). The wrong argument is never read. Returns the previous
// reporter.
using MismatchReporter = std::function<void(const std::string& line)>;
MismatchReporter SetMessageMismatchReporter(MismatchReporter reporter);
int MessageMismatchCount();
