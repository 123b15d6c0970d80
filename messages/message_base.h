// The message base: BRAMBLE.IDX and BRAMBLE.DAT, loaded at start-up into one
// extended-memory block with a 768-byte index kept in conventional memory.
#pragma once
#include <cstdint>

struct AppRecord;

constexpr int kMessageCount = 96;
constexpr int kMessageIndexRecord = 8;
constexpr int kMessageIndexSize = kMessageCount * kMessageIndexRecord;  // 768
// Offsets inside an index record.
constexpr unsigned kMiNumber = 0;
constexpr unsigned kMiLength = 2;
constexpr unsigned kMiOffset = 4;

int16_t LoadMessageBase(AppRecord* app);
