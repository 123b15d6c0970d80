#pragma once
#include <cstdint>

inline constexpr int16_t kMsgChainsKept = 89;  // STEP 2 gave chains back to files and kept the rest in FOUND
inline constexpr int16_t kMsgClustersCopied = 91;  // STEP 2 gave files that shared clusters their own copies
inline constexpr int16_t kMsgChainsLeftInUse = 92;  // lost chains with no room in FOUND stay in use as they were
