// Video set-up and the drawing primitives over the four bit planes of the
// display memory. Every write is clipped to the plane memory, so a bad
// coordinate never reaches outside it.
#include "ui/screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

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

// The four planes, taken from the host once per operation.
struct Planes {
    std::array<uint8_t*, kPlanes> p;
    // The pointers are fetched anew for each operation and not kept between calls.
    Planes() {
        for (int i = 0; i < kPlanes; ++i) p[i] = host::Plane(i);
    }
    uint8_t* operator[](int i) const { return p[i]; }
};

// A drawing held back until something else touches the screen.
void (*pendingDrawing)() = nullptr;

void DrawPending() {
    if (!pendingDrawing) return;
    void (*draw)() = pendingDrawing;
    // Cleared before the call: a held drawing that uses the primitives below comes back into
    // DrawPending, and would otherwise start itself again without end.
    pendingDrawing = nullptr;
    draw();
}

// Sets the bits of `mask` in byte `offset` of every plane to the colour.
inline void SetMasked(const Planes& planes, int offset, uint8_t mask, int color) {
    // Bit p of the colour goes to plane p, so colour 4 sets the masked bits in plane 2 and clears
    // them in planes 0, 1 and 3. Bits outside the mask keep their value.
    for (int p = 0; p < kPlanes; ++p) {
        uint8_t& b = planes[p][offset];
        b = (color & (1 << p)) ? uint8_t(b | mask) : uint8_t(b & ~mask);
    }
}

void SetPixel(const Planes& planes, int x, int y, int color) {
    if (!Inside(x, y)) return;
    // The leftmost pixel is the top bit: x = 10 lies in byte 1 of the row with mask 0x20.
    SetMasked(planes, y * kRowBytes + (x >> 3), uint8_t(0x80 >> (x & 7)), color);
}

bool PlaneBit(const Planes& planes, int p, int x, int y) {
    if (!Inside(x, y)) return false;
    return planes[p][y * kRowBytes + (x >> 3)] & (0x80 >> (x & 7));
}

void SetPlaneBit(const Planes& planes, int p, int x, int y, bool on) {
    if (!Inside(x, y)) return;
    uint8_t& b = planes[p][y * kRowBytes + (x >> 3)];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// One row from column x1 to x2 (x1 <= x2, both already clipped): the two
// end bytes masked, the bytes between filled whole.
void FillRow(const Planes& planes, int y, int x1, int x2, int color) {
    const int first = x1 >> 3, last = x2 >> 3;
    const int row = y * kRowBytes;
    // Columns 3 to 12 give 0x1F for byte 0 and 0xF8 for byte 1.
    const uint8_t firstMask = uint8_t(0xFF >> (x1 & 7));
    const uint8_t lastMask = uint8_t(0xFF << (7 - (x2 & 7)));
    // Both ends in one byte need the two masks combined: columns 2 to 5 give 0x3F & 0xFC = 0x3C.
    // Returning here also keeps the memset length below from becoming -1.
    if (first == last) {
        SetMasked(planes, row + first, uint8_t(firstMask & lastMask), color);
        return;
    }
    SetMasked(planes, row + first, firstMask, color);
    SetMasked(planes, row + last, lastMask, color);
    for (int p = 0; p < kPlanes; ++p)
        std::memset(planes[p] + row + first + 1, (color & (1 << p)) ? 0xFF : 0x00, size_t(last - first - 1));
}

// Whether the rectangle lies wholly in the plane memory (the fast paths).
bool RectInside(int x, int y, int w, int h) { return x >= 0 && y >= 0 && x + w <= kColumns && y + h <= kRows; }

}  // namespace

int DetectVga() {
    const int code = host::DisplayCombinationCode();
    return (code == kVgaColor || code == kVgaMono) ? 0 : -1;
}

void SetVideoMode(int mode) { host::SetVideoMode(mode); }

void SetPaletteRegisters() {
    uint8_t registers[17];
    // Each palette register selects the colour register of the same number, so the rows of
    // kColorTable are the colours by number; entry 16 is the border.
    for (int i = 0; i < 17; ++i) registers[i] = uint8_t(i);
    host::SetPaletteRegisters(registers);
}

void SetColorRegisters() { host::SetColorRegisters(0, 17, &kColorTable[0][0]); }

void ClearScreen(int color) {
    // What is held back is drawn first, so that the clear wipes it instead of it appearing later
    // on the empty screen.
    DrawPending();
    for (int p = 0; p < kPlanes; ++p) {
        uint8_t* plane = host::Plane(p);
        std::fill(plane, plane + kRows * kRowBytes, (color & (1 << p)) ? 0xFF : 0x00);
    }
    host::DisplayTouched();
}

// Draws both end points and steps along the longer axis, so the line has no gaps. SetPixel clips
// each point, which leaves the slope of a partly visible line unchanged.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int color) {
    DrawPending();
    const Planes planes;
    int ax = x1, ay = y1, bx = x2, by = y2;
    // After the swap x can only grow; stepY alone carries the direction.
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int dx = bx - ax;
    const int dy = std::abs(by - ay);
    const int stepY = by >= ay ? 1 : -1;
    int x = ax, y = ay;
    if (dx >= dy) {
        // From (0,0) to (4,2) the error starts at 0 and the points are (0,0), (1,0), (2,1), (3,1),
        // (4,2).
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            SetPixel(planes, x, y, color);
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
            SetPixel(planes, x, y, color);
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
    DrawPending();
    // The corners may come in any order and both belong to the rectangle. One wholly off the
    // screen ends with its limits crossed: columns -20 to -5 become left 0, right -5, and nothing
    // is drawn.
    int left = std::max<int>(std::min(x1, x2), 0);
    int right = std::min<int>(std::max(x1, x2), kColumns - 1);
    int top = std::max<int>(std::min(y1, y2), 0);
    int bottom = std::min<int>(std::max(y1, y2), kRows - 1);
    if (left > right || top > bottom) return;
    const Planes planes;
    for (int y = top; y <= bottom; ++y) FillRow(planes, y, left, right, color);
}

// `image` must have room for PlanarImageSize(w, h) bytes. An empty size still writes the header,
// so PutImage can read the result. Pixels outside the plane memory are stored as 0.
void GetImage(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t* image) {
    DrawPending();
    Put16(image, kImgWidth, w);
    Put16(image, kImgHeight, h);
    if (w == 0 || h == 0) return;
    const Planes planes;
    const uint32_t rowBytes = PlanarRowBytes(w);
    uint8_t* out = image + kImgPlanes;
    const bool inside = RectInside(x, y, w, h);
    const int shift = x & 7;
    // Meaningful only when `inside` holds; the pixel-by-pixel path does not use it.
    const int firstByte = x >> 3;
    // Unused bits of a row's last byte stay 0.
    const uint8_t lastMask = uint8_t(0xFF << ((8 - (w & 7)) & 7));
    for (int p = 0; p < kPlanes; ++p) {
        for (int r = 0; r < h; ++r) {
            uint8_t* row = out + (uint32_t(p) * h + r) * rowBytes;
            if (!inside) {
                std::fill(row, row + rowBytes, 0);
                for (int i = 0; i < w; ++i)
                    if (PlaneBit(planes, p, x + i, y + r)) row[i >> 3] |= uint8_t(0x80 >> (i & 7));
                continue;
            }
            const uint8_t* src = planes[p] + (y + r) * kRowBytes + firstByte;
            // The source bytes the row touches: the byte after the last may
            // lie beyond the row (or the plane), so it is read only when needed.
            const int srcBytes = ((x + w - 1) >> 3) - firstByte + 1;
            // Each image byte joins the end of one screen byte with the start of the next. With x
            // = 3 and w = 8, the single byte is (src[0] << 3) | (src[1] >> 5).
            for (uint32_t j = 0; j < rowBytes; ++j) {
                const unsigned hi = src[j];
                const unsigned lo = (shift && int(j) + 1 < srcBytes) ? src[j + 1] : 0;
                row[j] = uint8_t((hi << shift) | (lo >> (8 - shift)));
            }
            row[rowBytes - 1] &= lastMask;
        }
    }
}

// Copies every pixel, including those of colour 0, so nothing underneath shows through. Parts
// outside the plane memory are dropped.
void PutImage(int16_t x, int16_t y, const uint8_t* image) {
    DrawPending();
    const uint16_t w = Get16(image, kImgWidth);
    const uint16_t h = Get16(image, kImgHeight);
    if (w == 0 || h == 0) return;
    const Planes planes;
    const uint32_t rowBytes = PlanarRowBytes(w);
    const uint8_t* in = image + kImgPlanes;
    const bool inside = RectInside(x, y, w, h);
    const int shift = x & 7;
    const int firstByte = x >> 3, lastByte = (x + w - 1) >> 3;
    const uint8_t firstMask = uint8_t(0xFF >> shift);
    const uint8_t lastMask = uint8_t(0xFF << (7 - ((x + w - 1) & 7)));
    for (int p = 0; p < kPlanes; ++p) {
        for (int r = 0; r < h; ++r) {
            const uint8_t* row = in + (uint32_t(p) * h + r) * rowBytes;
            if (!inside) {
                for (int i = 0; i < w; ++i)
                    SetPlaneBit(planes, p, x + i, y + r, row[i >> 3] & (0x80 >> (i & 7)));
                continue;
            }
            uint8_t* dst = planes[p] + (y + r) * kRowBytes;
            for (int k = firstByte; k <= lastByte; ++k) {
                // Image bytes j - 1 and j meet in screen byte k.
                const int j = k - firstByte;
                // A shifted image can touch one screen byte more than its row holds: x = 3 and w =
                // 8 touch bytes 0 and 1, but rowBytes is 1. The last byte then takes its bits from
                // `prev` alone.
                const unsigned cur = uint32_t(j) < rowBytes ? row[j] : 0;
                const unsigned prev = (shift && j > 0) ? row[j - 1] : 0;
                const uint8_t bits = uint8_t((cur >> shift) | (prev << (8 - shift)));
                uint8_t mask = 0xFF;
                if (k == firstByte) mask &= firstMask;
                if (k == lastByte) mask &= lastMask;
                // Keeps the neighbouring pixels that share the end bytes; for x = 3 and w = 8 the
                // masks are 0x1F and 0xE0.
                dst[k] = uint8_t((dst[k] & ~mask) | (bits & mask));
            }
        }
    }
    host::DisplayTouched();
}

// Returns an image that the caller owns and hands back to RestoreScreenArea, or null when the
// allocation fails. The pointer is hidden meanwhile so that it does not end up in the image.
uint8_t* SaveScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Columns x2 - 1 and x2 and row y2 are left out: 10 to 20 both ways saves columns 10 to 18 and
    // rows 10 to 19. Reversed corners count as size 0.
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

// Gives up the image after drawing it, so the caller must drop its pointer, as CloseProgress does.
// Null is ignored.
void RestoreScreenArea(int16_t x, int16_t y, uint8_t* image) {
    if (!image) return;
    HidePointer();
    PutImage(x, y, image);
    ShowPointer();
    FreeGroup({image});
}

void PutPixel(int16_t x, int16_t y, int color) {
    DrawPending();
    SetPixel(Planes(), x, y, color);
}

// Draws only the set bits; clear bits leave the background as it is.
void PutGlyphRow(int16_t x, int16_t y, uint8_t bits, int color) {
    DrawPending();
    if (!bits) return;
    const Planes planes;
    // Past this test x + 8 fits in the row, so the write to offset + 1 below stays in the same
    // row.
    if (x < 0 || y < 0 || x + 8 > kColumns || y >= kRows) {
        for (int i = 0; i < 8; ++i)
            if (bits & (0x80 >> i)) SetPixel(planes, x + i, y, color);
        return;
    }
    const int offset = y * kRowBytes + (x >> 3);
    const int shift = x & 7;
    SetMasked(planes, offset, uint8_t(bits >> shift), color);
    if (shift) {
        // The bits pushed out on the right go to the next byte: 0xFF at x = 5 puts 0x07 in the
        // first byte and 0xF8 in the second.
        const uint8_t spill = uint8_t(bits << (8 - shift));
        if (spill) SetMasked(planes, offset + 1, spill, color);
    }
}

// Outside the plane memory the result is 0, the same as for a pixel of colour 0.
int GetPixel(int16_t x, int16_t y) {
    DrawPending();
    const Planes planes;
    int color = 0;
    for (int p = 0; p < kPlanes; ++p)
        if (PlaneBit(planes, p, x, y)) color |= 1 << p;
    return color;
}

void HoldBackDrawing(void (*draw)()) {
    // Only one drawing is held at a time, so a different one is drawn first to keep the order.
    // Passing the same function again just leaves it waiting, which lets DrawRunningNumber replace
    // its numbers cheaply; null draws what is held and holds nothing.
    if (pendingDrawing != draw) DrawPending();
    pendingDrawing = draw;
    host::SetPendingDrawing(DrawPending);
}
