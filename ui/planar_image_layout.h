// PlanarImage: the rectangle format of saved screen areas and of the images
// of the graphics file. A 16-bit width and height, then plane 0, 1, 2, 3,
// each `height` rows of ceil(width / 8) bytes, leftmost pixel in the most
// significant bit, unused bits of a row's last byte 0.
#pragma once
#include <cstdint>

constexpr unsigned kImgWidth = 0;   // 16 bits
constexpr unsigned kImgHeight = 2;  // 16 bits
constexpr unsigned kImgPlanes = 4;  // first byte of plane 0

constexpr uint32_t PlanarRowBytes(uint32_t w) { return (w + 7) / 8; }
constexpr uint32_t PlanarImageSize(uint32_t w, uint32_t h) { return 4 + 4 * h * PlanarRowBytes(w); }
