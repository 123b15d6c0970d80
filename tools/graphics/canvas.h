// A picture being drawn by the graphics builder: a rectangle of colour
// indices with the few drawing operations the picture sources use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/text.h"

namespace pictures {

// A pixel that has not been painted (content layers only).
constexpr uint8_t kClear = 0xFF;

struct TextStyle {
    int scale = 1;     // each font pixel becomes scale x scale pixels
    bool bold = false; // each glyph drawn twice, one pixel apart
    int advance = 0;   // pixels between characters; 0: the font's advance
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, uint8_t color);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // kClear outside the canvas.
    uint8_t At(int x, int y) const;
    // Drawing is clipped to the canvas; kClear paints nothing.
    void Set(int x, int y, uint8_t color);

    void Fill(uint8_t color);
    void Rect(int x1, int y1, int x2, int y2, uint8_t color);
    void Frame(int x1, int y1, int x2, int y2, uint8_t color);
    // A square brush of `thickness` pixels centred on the integer line.
    void Line(int x1, int y1, int x2, int y2, uint8_t color, int thickness = 1);
    void Disc(int cx, int cy, int r, uint8_t color);
    void Ring(int cx, int cy, int r, int thickness, uint8_t color);
    // Angles in degrees, 0 at the top, growing clockwise, from a0 to a1.
    void Pie(int cx, int cy, int r, int a0, int a1, uint8_t color);
    void Arc(int cx, int cy, int r, int thickness, int a0, int a1, uint8_t color);
    // Filled polygon (even-odd rule over pixel centres).
    void Polygon(const std::vector<int>& xy, uint8_t color);
    // A lit or shaded edge of `depth` pixels around the rectangle.
    void Bevel(int x1, int y1, int x2, int y2, bool raised, int depth, uint8_t light, uint8_t shade);
    // (x, y) is the top-left corner of the first character cell.
    void Text(const BitmapFont* font, int x, int y, uint8_t color, const std::string& text,
              const TextStyle& style);
    // Copies the painted pixels of `src` with its (0,0) at (dx, dy), only
    // inside the rectangle (x1, y1)-(x2, y2) of this canvas.
    void Overlay(const Canvas& src, int dx, int dy, int x1, int y1, int x2, int y2);

private:
    bool InAngle(int dx, int dy, int a0, int a1) const;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

// The pixels a text's glyphs actually set, relative to the corner passed to
// Canvas::Text (inclusive bounds; `empty` when nothing is set).
struct TextInk {
    bool empty = true;
    int left = 0, right = -1, top = 0, bottom = -1;
};
TextInk MeasureText(const BitmapFont* font, const std::string& text, const TextStyle& style);

}  // namespace pictures
