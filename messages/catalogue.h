// The catalogue of the 96 message numbers: for each its box kind, the yes
// spot of a question, the kinds of its arguments in placeholder order, and
// the longest string callers pass for each string argument.
#pragma once
#include <array>
#include <cstdint>

#include "core/message_args.h"
#include "messages/message.h"
#include "messages/message_base.h"

enum class MsgKind : uint8_t { Never, Ask, Wait, Keep };

struct YesSpot {
    int16_t x1, y1, x2, y2;  // edges included
};

constexpr int kMaxMessageArgs = 6;

struct MessageRow {
    MsgKind kind;
    bool hasSpot;
    YesSpot spot;
    uint8_t argCount;
    std::array<ArgKind, kMaxMessageArgs> args;
    // For a String argument: the longest value any caller passes (used to
    // check that expanded lines still fit); null for other kinds.
    std::array<const char*, kMaxMessageArgs> widest;
};

// The longest reason the FAT findings give for a drive examined in part
// (messages 71 and 72 name it).
inline constexpr const char* kLongestInPartReason = "it runs past cylinder 1023, the last the BIOS reaches";

namespace catalogue_detail {
using A = ArgKind;
constexpr MessageRow Ask(YesSpot s) { return {MsgKind::Ask, true, s, 0, {}, {}}; }
constexpr MessageRow Row(MsgKind k, std::array<ArgKind, kMaxMessageArgs> a = {},
                         std::array<const char*, kMaxMessageArgs> w = {}) {
    uint8_t n = 0;
    while (n < kMaxMessageArgs && a[n] != ArgKind::None) ++n;
    return {k, false, {0, 0, 0, 0}, n, a, w};
}
constexpr MessageRow WithSpot(MessageRow r, YesSpot s) {
    r.hasSpot = true;
    r.spot = s;
    return r;
}
constexpr MsgKind W = MsgKind::Wait, K = MsgKind::Keep, Q = MsgKind::Ask, N = MsgKind::Never;
constexpr const char* kRescueFile = "A:\\QUILLET.NRM";
// The widest path message 87 names: the end of a long one, 47 characters.
constexpr const char* kWidestLostPath = "...\\WWWWWWWW.WWW\\WWWWWWWW.WWW\\WWWWWWWW.WWW\\WWWW";
}  // namespace catalogue_detail

inline constexpr std::array<MessageRow, kMessageCount> kMessageCatalogue = [] {
    using namespace catalogue_detail;
    return std::array<MessageRow, kMessageCount>{{
        /* 0 */ Ask({322, 244, 357, 254}),
        /* 1 */ Row(W, {A::String}, {"PHYSICAL"}),
        /* 2 */ WithSpot(Row(Q, {A::String}, {"DRIVE TOTAL SECTORS PER FAT"}), {379, 266, 412, 274}),
        /* 3 */ Row(W, {A::String}, {"PHYSICAL"}),
        /* 4 */ Row(N),
        /* 5 */ Row(W, {A::String}, {"PHYSICAL"}),
        /* 6 */ Row(W, {A::String}, {"RESTORED"}),
        /* 7 */ Row(N),
        /* 8 */ Row(N),
        /* 9 */ Row(W),
        /* 10 */ Row(K, {A::Int16}),
        /* 11 */ Row(W, {A::String}, {"GOOD"}),
        /* 12 */ WithSpot(Row(Q, {A::String}, {kRescueFile}), {384, 244, 421, 254}),
        /* 13 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 14 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 15 */ Row(K, {A::String, A::Char}, {kRescueFile}),
        /* 16 */ Row(K, {A::String, A::Char}, {kRescueFile}),
        /* 17 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 18 */ Row(W, {A::String}, {"PARTITION SECTOR"}),
        /* 19 */ Row(W),
        /* 20 */ Row(W, {A::String, A::Char}, {"STEP 1"}),
        /* 21 */ Row(W, {A::String}, {"has NOT"}),
        /* 22 */ Row(W, {A::String}, {"OUT OF LOW MEMORY"}),
        /* 23 */ Row(W, {A::UInt16}),
        /* 24 */ Row(W, {A::Int16}),
        /* 25 */ Row(W, {A::Int16}),
        /* 26 */ Row(W, {A::Int16}),
        /* 27 */ Row(W, {A::Int16}),
        /* 28 */ Row(W, {A::Int32}),
        /* 29 */ Row(W),
        /* 30 */ Row(W),
        /* 31 */ Row(W),
        /* 32 */ Row(W),
        /* 33 */ Row(W, {A::Int32, A::String, A::Int16}, {nullptr, "FROM XMS"}),
        /* 34 */ Row(Q, {A::Int32}),
        /* 35 */ Row(W, {A::Int16}),
        /* 36 */ Row(W, {A::String, A::Int32, A::Int32, A::Int32}, {"TO ABSOLUTE"}),
        /* 37 */ Row(W, {A::String, A::Int16}, {"TO ABSOLUTE"}),
        /* 38 */ Ask({424, 251, 463, 259}),
        /* 39 */ Row(W),
        /* 40 */ Ask({373, 244, 408, 251}),
        /* 41 */ WithSpot(Row(Q, {A::Int16}), {425, 245, 460, 253}),
        /* 42 */ Row(K),
        /* 43 */ Row(N),
        /* 44 */ Ask({361, 244, 398, 252}),
        /* 45 */ Row(W),
        /* 46 */ Ask({361, 244, 398, 252}),
        /* 47 */ Ask({361, 244, 398, 252}),
        /* 48 */ Row(W, {A::Char}),
        /* 49 */ WithSpot(Row(Q, {A::Int16, A::Int32}), {361, 257, 398, 265}),
        /* 50 */ Row(W, {A::Char, A::Int32}),
        /* 51 */ Row(W, {A::Char}),
        /* 52 */ Row(N),
        /* 53 */ Row(W, {A::Int16}),
        /* 54 */ Row(W, {A::Int16}),
        /* 55 */ Row(W, {A::Int16}),
        /* 56 */ WithSpot(Row(Q, {A::Char}), {376, 249, 411, 259}),
        /* 57 */ Row(W, {A::String, A::Char, A::String}, {"STEP 3", nullptr, "PARTITION SECTOR"}),
        /* 58 */ Row(W, {A::Char}),
        /* 59 */ Row(W, {A::Char}),
        /* 60 */ Row(W, {A::Char}),
        /* 61 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 62 */ WithSpot(Row(Q, {A::Char}), {376, 249, 411, 259}),
        /* 63 */ Row(W, {A::Char}),
        /* 64 */ Row(W, {A::Char, A::String, A::Int32}, {nullptr, "FAT32"}),
        /* 65 */ Row(W, {A::Char, A::String, A::Int32, A::Int32}, {nullptr, "FAT32"}),
        /* 66 */ Row(W, {A::Int16}),
        /* 67 */ Row(W, {A::UInt16}),
        /* 68 */ Row(W, {A::Char, A::Int32}),
        /* 69 */ Row(W, {A::Int16, A::Char}),
        /* 70 */ Row(W, {A::Char, A::Int16}),
        /* 71 */ Row(W, {A::Int16, A::Char, A::String}, {nullptr, nullptr, kLongestInPartReason}),
        /* 72 */ Row(W, {A::Char, A::String}, {nullptr, kLongestInPartReason}),
        /* 73 */ Row(W, {A::Char, A::String, A::String, A::String}, {nullptr, "partition type 0Ch", "FAT16", "FAT16"}),
        /* 74 */ Row(W, {A::Char, A::Int32}),
        /* 75 */ Row(K, {A::String, A::Int32, A::Char}, {kRescueFile}),
        /* 76 */ Row(W, {A::Char, A::String}, {nullptr, "GOOD"}),
        /* 77 */ Row(N),
        /* 78 */ Row(N),
        /* 79 */ Row(N),
        /* 80 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 81 */ Row(W, {A::String, A::Char}, {kRescueFile}),
        /* 82 */ WithSpot(Row(Q, {A::Char, A::Int16}), {376, 261, 407, 273}),
        /* 83 */ Row(N),
        /* 84 */ Row(N),
        /* 85 */ Row(W, {A::Char, A::Int32}),
        /* 86 */ Row(W, {A::Char, A::Int32, A::Int32, A::Int32}),
        /* 87 */ Row(W, {A::Char, A::Int32, A::Int32, A::String}, {nullptr, nullptr, nullptr, kWidestLostPath}),
        /* 88 */ Row(W, {A::Char, A::Int32}),
        /* 89 */ Row(N),
        /* 90 */ Row(W, {A::Int16, A::Int32}),
        /* 91 */ Row(N),
        /* 92 */ Row(W, {A::Char, A::Int32}),
        /* 93 */ WithSpot(Row(Q, {A::Int16, A::Int32}), {361, 257, 398, 265}),
        /* 94 */ Row(W, {A::Char, A::Int32, A::Int32, A::Int32, A::Int32, A::Int32}),
        /* 95 */ Row(W, {A::String, A::Int32, A::Char, A::Int32}, {kRescueFile}),
    }};
}();

// The row of a message number; null outside 0-95.
const MessageRow* CatalogueRow(int number);

// The flag (MsgAsk, MsgWait, MsgKeep) of a kind; 0 for Never.
uint32_t KindFlag(MsgKind kind);
// "ask", "wait", "keep" or "never".
const char* KindName(MsgKind kind);
// Placeholder spelling of an argument kind for reports ("%d", "%ld", ...).
const char* ArgKindName(ArgKind kind);

// The hot-spot list of a question box: its one 'Y' spot and the end record.
// Null for a number without a yes spot.
const HotSpot* YesSpotList(int number);
constexpr int16_t kYesCode = 0x59;
