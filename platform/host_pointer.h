// The mouse driver's pointer: an arrow drawn over the shown frame (never
// into the display memory).
#pragma once
#include <cstdint>

namespace host {

// Draws the arrow with its tip at (x, y) into a 640 x 480 RGB frame,
// clipped at the frame's edges.
void DrawPointerArrow(uint8_t* rgb, int x, int y);

}  // namespace host
