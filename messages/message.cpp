// The message routine's entry: the call is held against the catalogue, then
// given to the observer (tests) or shown as a box.
#include "messages/message.h"

#include <cstdio>
#include <utility>

#include "core/app_record.h"
#include "messages/catalogue.h"
#include "messages/message_box.h"
#include "messages/placeholders.h"

namespace {

// While empty, calls go on to a real box. Once set, ProcessGeneralMessages returns its answer and
// draws nothing, though the call is still checked first.
MessageObserver gObserver;
MismatchReporter gReporter;
// Counts over the whole run; nothing here sets it back, so compare the count before and after a
// step.
int gMismatches = 0;

constexpr uint32_t kKindFlags = MsgAsk | MsgWait | MsgKeep;
constexpr int kMaxHotSpots = 64;  // bound of the walk over a caller's list

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

// Looks only at the first entry with kYesCode; entries with other codes are passed over without
// comparison.
void CheckHotSpots(int16_t number, const MessageRow& row, uint32_t flags, const HotSpot* hotSpots) {
    if (!(flags & MsgAsk)) {
        if (hotSpots) ReportMessageMismatch(number, "a hot-spot list given to a box that asks nothing");
        return;
    }
    // A row without a recorded spot leaves nothing to compare, so the question passes with or
    // without a list.
    if (!row.hasSpot) return;
    if (!hotSpots) {
        ReportMessageMismatch(number, "a question without its hot-spot list");
        return;
    }
    for (int i = 0; i < kMaxHotSpots && hotSpots[i].code != kHotSpotEnd; ++i) {
        const HotSpot& h = hotSpots[i];
        if (h.code != kYesCode) continue;
        if (h.x1 == row.spot.x1 && h.y1 == row.spot.y1 && h.x2 == row.spot.x2 && h.y2 == row.spot.y2) return;
        ReportMessageMismatch(number, "the yes spot (" + std::to_string(h.x1) + ", " + std::to_string(h.y1) +
                                          ")-(" + std::to_string(h.x2) + ", " + std::to_string(h.y2) +
                                          ") is not where the text shows Yes");
        return;
    }
    ReportMessageMismatch(number, "the hot-spot list has no yes spot");
}

// Reports and returns, never blocking the call. An unknown or never-shown number ends the check at
// once; after that the checks are independent, so one call can report several mismatches.
void CheckCall(int16_t number, uint32_t flags, const HotSpot* hotSpots, std::span<const MsgArg> args) {
    const MessageRow* row = CatalogueRow(number);
    if (!row) {
        ReportMessageMismatch(number, "there is no such message number");
        return;
    }
    if (row->kind == MsgKind::Never) {
        ReportMessageMismatch(number, "this message is never shown");
        return;
    }
    uint32_t kind = flags & kKindFlags;
    // MsgLeft is tolerated beside any kind. For example 0x12 leaves kind 0x2 and no stray bits,
    // while 0x22 leaves the stray bit 0x20 and is reported.
    if (kind != KindFlag(row->kind) || (flags & ~(kKindFlags | MsgLeft)))
        ReportMessageMismatch(number, "flags " + Hex(flags) + ", the message is a " + KindName(row->kind) + " box");
    CheckHotSpots(number, *row, flags, hotSpots);
    if (args.size() != row->argCount)
        ReportMessageMismatch(number, std::to_string(args.size()) + " arguments given, it takes " +
                                          std::to_string(row->argCount));
    // Stops at the shorter of the two lists, since a wrong count has just been reported and
    // neither list may be read past its end.
    for (size_t i = 0; i < args.size() && i < row->argCount; ++i)
        if (args[i].kind != row->args[i])
            ReportMessageMismatch(number, "argument " + std::to_string(i + 1) + " is " + ArgKindName(args[i].kind) +
                                              ", it should be " + ArgKindName(row->args[i]));
}

}  // namespace

// Prints and counts before calling the reporter, so both have happened even if the reporter
// throws. ShowMessageBox also comes here with the problems ExpandText finds.
void ReportMessageMismatch(int16_t number, const std::string& what) {
    std::string line = "ProcessGeneralMessages: message " + std::to_string(number) + ": " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    ++gMismatches;
    if (gReporter) gReporter(line);
}

MismatchReporter SetMessageMismatchReporter(MismatchReporter reporter) {
    // Hands back the old reporter so that a caller can put it back afterwards.
    return std::exchange(gReporter, std::move(reporter));
}

int MessageMismatchCount() { return gMismatches; }

void SetMessageObserver(MessageObserver observer) { gObserver = std::move(observer); }

int16_t ProcessGeneralMessages(int16_t number, uint32_t flags, const HotSpot* hotSpots, MsgArgs args) {
    std::span<const MsgArg> list(args.begin(), args.size());
    CheckCall(number, flags, hotSpots, list);
    if (gObserver) return gObserver(number, flags, hotSpots, list);
    // The answer when no box can be shown: a question counts as no (-1), so nothing goes ahead on
    // an unseen yes.
    const int16_t no = (flags & MsgAsk) ? int16_t(-1) : int16_t(0);
    // ShowMessageBox computes the index record's address from the number without a range check of
    // its own, so this test must stay ahead of it.
    if (number < 0 || number >= kMessageCount) return no;
    if (!gApp || !gApp->messageIndex) {
        PrintMessageLine(number, list);
        return no;
    }
    return ShowMessageBox(gApp, number, flags, hotSpots, list);
}
