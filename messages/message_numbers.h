#pragma once
#include <cstdint>

inline constexpr int16_t kMsgOverlappingVolumes = 93;  // the search found two FAT volumes that overlap: mend?
