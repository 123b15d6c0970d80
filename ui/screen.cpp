// Video set-up and the drawing primitives over the four bit planes of the
// display memory. Every write is clipped to the plane memory, so a bad
// coordinate never reaches outside it.
#include "ui/screen.h"

#include <algorithm>
#include <cstdlib>

#include "core/byte_order.h"
#include "memory/alloc.h"
#include "platform/host_video.h"
#include "ui/input.h"

namespace {

constexpr int kPlanes = 4;
constexpr int kRowBytes = host::kPlaneBytesPerRow;
constexpr int kRows = host::kPlaneRows;
constexpr int kColumns = kRowBytes * 8;

// Display combination codes of a VGA: colour and monochrome monitor.
constexpr int kVgaColor = 8;
constexpr int kVgaMono = 7;

// Red, green, blue (6 bits each) of colour registers 0-16; 16 is the border.
constexpr uint8_t kColorTable[17][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {63, 0, 0},   {42, 0, 42},
    {18, 4, 0},   {40, 40, 40}, {19, 19, 19}, {0, 0, 63},   {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {60, 60, 60}, {0, 0, 0},
};

bool Inside(int x, int y) { return x >= 0 && x < kColumns && y >= 0 && y < kRows; }

void SetPixel(int x, int y, int color) {
    if (!Inside(x, y)) return;
    const int offset = y * kRowBytes + (x >> 3);
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    for (int p = 0; p < kPlanes; ++p) {
        uint8_t* plane = host::Plane(p);
        if (color & (1 << p))
            plane[offset] |= bit;
        else
            plane[offset] &= uint8_t(~bit);
    }
}

bool PlaneBit(int p, int x, int y) {
    if (!Inside(x, y)) return false;
    return host::Plane(p)[y * kRowBytes + (x >> 3)] & (0x80 >> (x & 7));
}

void SetPlaneBit(int p, int x, int y, bool on) {
    if (!Inside(x, y)) return;
    uint8_t& b = host::Plane(p)[y * kRowBytes + (x >> 3)];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// One row from column x1 to x2 (x1 <= x2, both already clipped), whole
// bytes at a time with the two end bytes masked.
void FillRow(int y, int x1, int x2, int color) {
    const int first = x1 >> 3, last = x2 >> 3;
    for (int byte = first; byte <= last; ++byte) {
        uint8_t mask = 0xFF;
        if (byte == first) mask &= uint8_t(0xFF >> (x1 & 7));
        if (byte == last) mask &= uint8_t(0xFF << (7 - (x2 & 7)));
        const int offset = y * kRowBytes + byte;
        for (int p = 0; p < kPlanes; ++p) {
            uint8_t* plane = host::Plane(p);
            if (color & (1 << p))
                plane[offset] |= mask;
            else
                plane[offset] &= uint8_t(~mask);
        }
    }
}

}  // namespace

int DetectVga() {
    const int code = host::DisplayCombinationCode();
    return (code == kVgaColor || code == kVgaMono) ? 0 : -1;
}

void SetVideoMode(int mode) { host::SetVideoMode(mode); }

void SetPaletteRegisters() {
    uint8_t registers[17];
    for (int i = 0; i < 17; ++i) registers[i] = uint8_t(i);
    host::SetPaletteRegisters(registers);
}

void SetColorRegisters() { host::SetColorRegisters(0, 17, &kColorTable[0][0]); }

void ClearScreen(int color) {
    for (int p = 0; p < kPlanes; ++p) {
        uint8_t* plane = host::Plane(p);
        std::fill(plane, plane + kRows * kRowBytes, (color & (1 << p)) ? 0xFF : 0x00);
    }
    host::DisplayTouched();
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int color) {
    int ax = x1, ay = y1, bx = x2, by = y2;
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int dx = bx - ax;
    const int dy = std::abs(by - ay);
    const int stepY = by >= ay ? 1 : -1;
    int x = ax, y = ay;
    if (dx >= dy) {
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            SetPixel(x, y, color);
            if (error > 0) {
                y += stepY;
                error -= 2 * dx;
            }
            error += 2 * dy;
            ++x;
        }
    } else {
        int error = 2 * dx - dy;
        for (int i = 0; i <= dy; ++i) {
            SetPixel(x, y, color);
            if (error > 0) {
                ++x;
                error -= 2 * dy;
            }
            error += 2 * dx;
            y += stepY;
        }
    }
}

void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int color) {
    int left = std::max<int>(std::min(x1, x2), 0);
    int right = std::min<int>(std::max(x1, x2), kColumns - 1);
    int top = std::max<int>(std::min(y1, y2), 0);
    int bottom = std::min<int>(std::max(y1, y2), kRows - 1);
    if (left > right || top > bottom) return;
    for (int y = top; y <= bottom; ++y) FillRow(y, left, right, color);
}

void GetImage(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t* image) {
    Put16(image, kImgWidth, w);
    Put16(image, kImgHeight, h);
    if (w == 0 || h == 0) return;
    const uint32_t rowBytes = PlanarRowBytes(w);
    uint8_t* out = image + kImgPlanes;
    for (int p = 0; p < kPlanes; ++p) {
        for (int r = 0; r < h; ++r) {
            uint8_t* row = out + (uint32_t(p) * h + r) * rowBytes;
            std::fill(row, row + rowBytes, 0);
            for (int i = 0; i < w; ++i)
                if (PlaneBit(p, x + i, y + r)) row[i >> 3] |= uint8_t(0x80 >> (i & 7));
        }
    }
}

void PutImage(int16_t x, int16_t y, const uint8_t* image) {
    const uint16_t w = Get16(image, kImgWidth);
    const uint16_t h = Get16(image, kImgHeight);
    if (w == 0 || h == 0) return;
    const uint32_t rowBytes = PlanarRowBytes(w);
    const uint8_t* in = image + kImgPlanes;
    for (int p = 0; p < kPlanes; ++p) {
        for (int r = 0; r < h; ++r) {
            const uint8_t* row = in + (uint32_t(p) * h + r) * rowBytes;
            for (int i = 0; i < w; ++i) SetPlaneBit(p, x + i, y + r, row[i >> 3] & (0x80 >> (i & 7)));
        }
    }
    host::DisplayTouched();
}

uint8_t* SaveScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int w = std::max(x2 - x1 - 1, 0);
    const int h = std::max(y2 - y1, 0);
    HidePointer();
    uint8_t* image = nullptr;
    if (AllocGroup({Slot(image, SaveAreaSize(w, h))}) != 0) {
        ShowPointer();
        return nullptr;
    }
    GetImage(x1, y1, uint16_t(w), uint16_t(h), image);
    ShowPointer();
    return image;
}

void RestoreScreenArea(int16_t x, int16_t y, uint8_t* image) {
    if (!image) return;
    HidePointer();
    PutImage(x, y, image);
    ShowPointer();
    FreeGroup({image});
}

void PutPixel(int16_t x, int16_t y, int color) { SetPixel(x, y, color); }

int GetPixel(int16_t x, int16_t y) {
    int color = 0;
    for (int p = 0; p < kPlanes; ++p)
        if (PlaneBit(p, x, y)) color |= 1 << p;
    return color;
}
