#pragma once
#include <cstdint>

inline constexpr int16_t kMsgStartDoneLostPlaces = 87;  // START done: folders and files lost, and where
inline constexpr int16_t kMsgRestoredCapped = 88;  // STEP 2 gave back the most one run does; the rest stays in use
