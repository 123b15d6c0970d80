// Look-ups over the message catalogue and the questions' hot-spot lists.
#include "messages/catalogue.h"

namespace {

struct SpotList {
    HotSpot spots[2];
};

// Builds a list for every message number at compile time, so that the number itself is the index.
// Rows without a yes spot get an all-zero rectangle, which YesSpotList keeps from callers.
constexpr std::array<SpotList, kMessageCount> MakeSpotLists() {
    std::array<SpotList, kMessageCount> lists{};
    for (int n = 0; n < kMessageCount; ++n) {
        const MessageRow& row = kMessageCatalogue[n];
        const YesSpot& s = row.spot;
        lists[n].spots[0] = {nullptr, s.x1, s.y1, s.x2, s.y2, kYesCode};
        lists[n].spots[1] = {nullptr, 0, 0, 0, 0, kHotSpotEnd};
    }
    return lists;
}

constexpr std::array<SpotList, kMessageCount> kSpotLists = MakeSpotLists();

}  // namespace

const MessageRow* CatalogueRow(int number) {
    if (number < 0 || number >= kMessageCount) return nullptr;
    return &kMessageCatalogue[number];
}

// Never has no flag and leaves the switch, giving 0.
uint32_t KindFlag(MsgKind kind) {
    switch (kind) {
    case MsgKind::Ask: return MsgAsk;
    case MsgKind::Wait: return MsgWait;
    case MsgKind::Keep: return MsgKeep;
    case MsgKind::Never: break;
    }
    return 0;
}

const char* KindName(MsgKind kind) {
    switch (kind) {
    case MsgKind::Ask: return "ask";
    case MsgKind::Wait: return "wait";
    case MsgKind::Keep: return "keep";
    case MsgKind::Never: break;
    }
    return "never";
}

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
    case ArgKind::Char: return "%c";
    case ArgKind::Int16: return "%d";
    case ArgKind::UInt16: return "%u";
    case ArgKind::Int32: return "%ld";
    case ArgKind::String: return "%s";
    case ArgKind::Double: return "%f";
    case ArgKind::None: break;
    }
    return "none";
}

// The row test comes first because it also proves the number a valid index into `kSpotLists`. A
// question may lack a spot: 34 is an Ask row, yet gives null. The list is static, so the pointer
// stays valid and must not be freed.
const HotSpot* YesSpotList(int number) {
    const MessageRow* row = CatalogueRow(number);
    if (!row || !row->hasSpot) return nullptr;
    return kSpotLists[number].spots;
}
