// Turns a finished picture into one record of the graphics resource file:
// a PlanarImage (width, height, four bit planes).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/graphics/canvas.h"

namespace pictures {

// The largest record the file format can hold.
constexpr uint32_t kMaxRecordSize = 65535;

// The record for `picture`; empty when a pixel is not a colour index 0-15
// or the record would exceed kMaxRecordSize.
std::vector<uint8_t> EncodePlanarRecord(const Canvas& picture);

}  // namespace pictures
