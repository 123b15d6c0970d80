#pragma once
#include <cstdint>

inline constexpr int16_t kMsgWritingLargeRescueFile = 75;  // writing the rescue file, with its size
inline constexpr int16_t kMsgFloppyLacksRoom = 95;         // the rescue file does not fit the floppy
