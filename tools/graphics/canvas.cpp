/*
 * Draws shapes and bitmap text into a rectangle of one-byte colour indices stored row by row.
 * Shapes, glyphs and overlays all end in Set, which clips to the canvas and ignores kClear, so
 * callers may pass coordinates that lie outside; Fill alone writes the pixels directly.
 * MeasureText walks a font the same way as Canvas::Text, which lets a caller place a text by its
 * ink before drawing it.
 */
#include "tools/graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pictures {

namespace {
constexpr int kFontHeader = 6;
}

// Negative sides become 0. The pixel count uses the clamped members, so width_ and height_ must
// stay declared before pixels_.
Canvas::Canvas(int width, int height, uint8_t color)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, color) {}

uint8_t Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kClear;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::Set(int x, int y, uint8_t color) {
    if (color == kClear || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = color;
}

void Canvas::Fill(uint8_t color) { std::fill(pixels_.begin(), pixels_.end(), color); }

void Canvas::Rect(int x1, int y1, int x2, int y2, uint8_t color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Both corners are inclusive. A rectangle wholly outside leaves the loops empty: x 12 to 15 on
    // a width of 10 becomes 12 to 9.
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1), y2 = std::min(y2, height_ - 1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) Set(x, y, color);
}

void Canvas::Frame(int x1, int y1, int x2, int y2, uint8_t color) {
    Rect(x1, y1, x2, y1, color);
    Rect(x1, y2, x2, y2, color);
    Rect(x1, y1, x1, y2, color);
    Rect(x2, y1, x2, y2, color);
}

void Canvas::Line(int x1, int y1, int x2, int y2, uint8_t color, int thickness) {
    thickness = std::clamp(thickness, 1, 64);
    // Even brushes have their extra pixel to the right and below: thickness 4 gives offsets -1 to
    // 2, thickness 3 gives -1 to 1.
    const int lo = -(thickness - 1) / 2, hi = thickness / 2;
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // Bresenham's error term, with dy kept negative. From (0,0) to (2,1), err starts at 1; the
    // first pass moves x and y, the second x alone, painting (0,0), (1,1) and (2,1).
    int err = dx + dy;
    // Bounded by the line's length in pixels.
    for (int steps = dx - dy + 1; steps > 0; --steps) {
        Rect(x1 + lo, y1 + lo, x1 + hi, y1 + hi, color);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

// A thickness of r + 1 puts Arc's inner radius below zero, so the centre is filled too.
void Canvas::Disc(int cx, int cy, int r, uint8_t color) { Ring(cx, cy, r, r + 1, color); }

void Canvas::Ring(int cx, int cy, int r, int thickness, uint8_t color) {
    Arc(cx, cy, r, thickness, 0, 360, color);
}

bool Canvas::InAngle(int dx, int dy, int a0, int a1) const {
    if (a1 - a0 >= 360) return true;
    // With y growing downwards, this argument order puts 0 at the top and turns clockwise: dx 1,
    // dy 0 gives 90.
    double a = std::atan2(static_cast<double>(dx), static_cast<double>(-dy)) * 180.0 / M_PI;
    if (a < 0) a += 360.0;
    double from = std::fmod(std::fmod(a0, 360) + 360.0, 360.0);
    double span = a1 - a0;
    // An arc may cross the top: from 350 to 10 the span is -340 + 360 = 20, and a pixel at 5
    // degrees lies 15 past the start, so it is inside.
    if (span < 0) span += 360.0;
    double rel = std::fmod(a - from + 360.0, 360.0);
    return rel <= span;
}

void Canvas::Pie(int cx, int cy, int r, int a0, int a1, uint8_t color) {
    Arc(cx, cy, r, r + 1, a0, a1, color);
}

void Canvas::Arc(int cx, int cy, int r, int thickness, int a0, int a1, uint8_t color) {
    if (r < 0 || thickness < 1) return;
    // Radius 5 with thickness 2 keeps distances above 3.5 and up to 5.5. Once thickness exceeds r,
    // inner is -1, below every squared distance, and the hole closes.
    const double outer = (r + 0.5) * (r + 0.5);
    const double innerR = r - thickness + 0.5;
    const double inner = innerR > 0 ? innerR * innerR : -1.0;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            int dx = x - cx, dy = y - cy;
            double d = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (d > outer || d <= inner) continue;
            // The centre has no direction, so it skips the angle test and a pie keeps its tip.
            if ((dx != 0 || dy != 0) && !InAngle(dx, dy, a0, a1)) continue;
            Set(x, y, color);
        }
}

void Canvas::Polygon(const std::vector<int>& xy, uint8_t color) {
    const size_t n = xy.size() / 2;
    if (n < 3) return;
    for (int y = 0; y < height_; ++y) {
        const double py = y + 0.5;
        for (int x = 0; x < width_; ++x) {
            const double px = x + 0.5;
            bool inside = false;
            // j trails i and starts at the last point, which closes the outline. The first test
            // rejects horizontal edges, so yj - yi is not zero in the division. A square from
            // (0,0) to (4,4) covers pixels 0 to 3, where Rect would include 4.
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                    inside = !inside;
            }
            if (inside) Set(x, y, color);
        }
    }
}

void Canvas::Bevel(int x1, int y1, int x2, int y2, bool raised, int depth, uint8_t light,
                   uint8_t shade) {
    const uint8_t topLeft = raised ? light : shade, bottomRight = raised ? shade : light;
    for (int i = 0; i < depth; ++i) {
        // Each pass works one pixel further in. The top-right and bottom-left corner pixels get
        // neither colour and keep what was there.
        Rect(x1 + i, y1 + i, x2 - i - 1, y1 + i, topLeft);      // top
        Rect(x1 + i, y1 + i, x1 + i, y2 - i - 1, topLeft);      // left
        Rect(x1 + i + 1, y2 - i, x2 - i, y2 - i, bottomRight);  // bottom
        Rect(x2 - i, y1 + i + 1, x2 - i, y2 - i, bottomRight);  // right
    }
}

void Canvas::Text(const BitmapFont* font, int x, int y, uint8_t color, const std::string& text,
                  const TextStyle& style) {
    if (!font) return;
    const int bytesPerRow = font[0], rows = font[1], first = font[4], last = font[5];
    const int glyphBytes = 1 + bytesPerRow * rows;
    const int scale = std::clamp(style.scale, 1, 16);
    const int advance = (style.advance > 0 ? style.advance : font[3]) * scale;
    for (unsigned char c : text) {
        if (c < first || c > last) continue;
        // One leading byte per glyph is skipped; the rows follow, with the highest bit of a byte
        // leftmost. Characters outside the font's range were dropped above and take no space.
        const uint8_t* glyph = font + kFontHeader + (c - first) * glyphBytes + 1;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 8 * bytesPerRow; ++col) {
                if (!(glyph[row * bytesPerRow + col / 8] & (0x80 >> (col % 8)))) continue;
                for (int b = 0; b <= (style.bold ? 1 : 0); ++b) {
                    // Bold repeats the pixel one font pixel to the right; the advance does not
                    // grow with it.
                    int px = x + (col + b) * scale, py = y + row * scale;
                    Rect(px, py, px + scale - 1, py + scale - 1, color);
                }
            }
        x += advance;
    }
}

void Canvas::Overlay(const Canvas& src, int dx, int dy, int x1, int y1, int x2, int y2) {
    // The rectangle is in this canvas's coordinates. Where src does not reach, At yields kClear
    // and the pixel stays as it was.
    for (int y = std::max(y1, 0); y <= std::min(y2, height_ - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, width_ - 1); ++x)
            Set(x, y, src.At(x - dx, y - dy));
}

// Scale, skipped characters and advance must be handled as in Canvas::Text, or centred texts
// shift.
TextInk MeasureText(const BitmapFont* font, const std::string& text, const TextStyle& style) {
    TextInk ink;
    if (!font) return ink;
    const int bytesPerRow = font[0], rows = font[1], first = font[4], last = font[5];
    const int glyphBytes = 1 + bytesPerRow * rows;
    const int scale = std::clamp(style.scale, 1, 16);
    const int advance = (style.advance > 0 ? style.advance : font[3]) * scale;
    int x = 0;
    for (unsigned char c : text) {
        if (c < first || c > last) continue;
        const uint8_t* glyph = font + kFontHeader + (c - first) * glyphBytes + 1;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 8 * bytesPerRow; ++col) {
                if (!(glyph[row * bytesPerRow + col / 8] & (0x80 >> (col % 8)))) continue;
                // Bold widens the pixel to the right: column 2 at scale 2 spans 4 to 7 in bold, 4
                // to 5 otherwise.
                int left = x + col * scale, right = x + (col + (style.bold ? 2 : 1)) * scale - 1;
                int top = row * scale, bottom = (row + 1) * scale - 1;
                if (ink.empty) {
                    ink = {false, left, right, top, bottom};
                } else {
                    ink.left = std::min(ink.left, left), ink.right = std::max(ink.right, right);
                    ink.top = std::min(ink.top, top), ink.bottom = std::max(ink.bottom, bottom);
                }
            }
        x += advance;
    }
    return ink;
}

}  // namespace pictures
