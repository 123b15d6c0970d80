// PlanarImage, the one rectangle format for a saved screen area and for a
// picture of the graphics file, laid out as the 16-colour screen's four
// planes are: width and height (16 bits each), then the planes 0 to 3 in
// turn, each `height` rows of ceil(width / 8) bytes with the leftmost pixel
// in the top bit and the spare bits of a row's last byte 0.
#pragma once
#include <cstdint>

constexpr unsigned kImgWidth = 0;   // 16 bits
constexpr unsigned kImgHeight = 2;  // 16 bits
constexpr unsigned kImgPlanes = 4;  // first byte of plane 0

constexpr uint32_t PlanarRowBytes(uint32_t w) { return (w + 7) / 8; }
constexpr uint32_t PlanarImageSize(uint32_t w, uint32_t h) { return 4 + 4 * h * PlanarRowBytes(w); }
