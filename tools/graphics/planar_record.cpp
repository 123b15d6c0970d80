/*
 * Packs a canvas into one byte vector: width and height as 16-bit values, then four one-bit planes
 * in a row. Each plane holds the whole picture, its rows padded to full bytes. An empty vector is
 * the only sign of failure.
 */
#include "tools/graphics/planar_record.h"

#include "core/byte_order.h"
#include "ui/screen.h"

namespace pictures {

namespace {
constexpr unsigned kWidthOffset = 0;
constexpr unsigned kHeightOffset = 2;
constexpr unsigned kPlanesOffset = 4;
}  // namespace

std::vector<uint8_t> EncodePlanarRecord(const Canvas& picture) {
    const uint32_t w = picture.Width(), h = picture.Height();
    // The loader reads the width as a signed value and refuses a negative one, hence the limit of
    // 32767.
    if (w < 1 || w > 32767 || PlanarImageSize(w, h) > kMaxRecordSize) return {};
    std::vector<uint8_t> record(PlanarImageSize(w, h), 0);
    Put16(record.data(), kWidthOffset, static_cast<uint16_t>(w));
    Put16(record.data(), kHeightOffset, static_cast<uint16_t>(h));
    const uint32_t rowBytes = (w + 7) / 8, planeBytes = rowBytes * h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t color = picture.At(static_cast<int>(x), static_cast<int>(y));
            if (color > 15) return {};
            // Bit p of the colour goes to plane p, the leftmost pixel in the top bit: colour 5 at
            // x = 9 sets 0x40 in byte 1 of its row, in planes 0 and 2.
            for (uint32_t p = 0; p < 4; ++p)
                if (color & (1u << p))
                    record[kPlanesOffset + p * planeBytes + y * rowBytes + x / 8] |=
                        static_cast<uint8_t>(0x80u >> (x % 8));
        }
    return record;
}

}  // namespace pictures
