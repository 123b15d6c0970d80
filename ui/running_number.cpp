// Held-back running numbers: the latest value of each field, drawn when the
// screen is next touched or shown.
#include "ui/running_number.h"

#include <algorithm>
#include <array>

#include "ui/screen.h"

namespace {

constexpr int kFontRows = 1, kFontBaseline = 2, kFontAdvance = 3, kFontFirst = 4, kFontLast = 5;
constexpr int kFontRowBytes = 0, kFontGlyphs = 6;
constexpr int kHeldFields = 4;

struct Field {
    bool used = false;
    int16_t x = 0, y = 0, width = 0;
    const BitmapFont* font = nullptr;
    int color = 0;
    int32_t number = 0;
};

std::array<Field, kHeldFields> held;

// Where the ink of the characters a number is written with ("-", "0" to
// "9") can lie, relative to a character's pen position and the baseline.
struct NumberInk {
    const BitmapFont* font = nullptr;
    bool any = false;
    int left = 0, right = 0, top = 0, bottom = 0;
};

NumberInk InkOf(const BitmapFont* font) {
    static NumberInk cached;
    if (cached.font == font) return cached;
    NumberInk ink;
    ink.font = font;
    const int rowBytes = font[kFontRowBytes], rows = font[kFontRows];
    const int first = font[kFontFirst], last = font[kFontLast];
    for (const char c : {'-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) {
        const int code = static_cast<unsigned char>(c);
        if (code < first || code > last) continue;
        const uint8_t* glyph = font + kFontGlyphs + (code - first) * (1 + rowBytes * rows) + 1;
        for (int r = 0; r < rows; ++r)
            for (int b = 0; b < rowBytes; ++b)
                for (int i = 0; i < 8; ++i) {
                    if (!(glyph[r * rowBytes + b] & (0x80 >> i))) continue;
                    const int col = b * 8 + i, row = r - font[kFontBaseline];
                    if (!ink.any) {
                        ink.left = ink.right = col;
                        ink.top = ink.bottom = row;
                        ink.any = true;
                    }
                    ink.left = std::min(ink.left, col), ink.right = std::max(ink.right, col);
                    ink.top = std::min(ink.top, row), ink.bottom = std::max(ink.bottom, row);
                }
    }
    cached = ink;
    return ink;
}

int Characters(int32_t number) {
    int64_t v = number;
    int n = v < 0 ? 2 : 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
    return n;
}

// True when every pixel the number can set lies in the band the field
// clears, so only the latest value decides what the field shows.
bool StaysInBand(const Field& f) {
    const NumberInk ink = InkOf(f.font);
    if (!ink.any) return true;
    const int rows = f.font[kFontRows];
    const int chars = Characters(f.number);
    return ink.left >= 0 && (chars - 1) * f.font[kFontAdvance] + ink.right <= f.width && ink.top >= -rows &&
           ink.bottom <= 0;
}

bool Overlap(const Field& a, const Field& b) {
    const int aTop = a.y - a.font[kFontRows], bTop = b.y - b.font[kFontRows];
    return a.x <= b.x + b.width && b.x <= a.x + a.width && aTop <= b.y && bTop <= a.y;
}

void Draw(const Field& f) {
    DrawTextField(f.x, f.y, f.font, f.color, f.width, FieldFixedWidth, "%ld", {ArgLong(f.number)});
}

void DrawHeld() {
    const std::array<Field, kHeldFields> fields = held;
    held = {};
    for (const Field& f : fields)
        if (f.used) Draw(f);
}

}  // namespace

void DrawRunningNumber(int16_t x, int16_t y, const BitmapFont* font, int color, int16_t width, int32_t number) {
    if (!font) return;
    const Field field{true, x, y, width, font, color, number};
    Field* slot = nullptr;
    bool clash = !StaysInBand(field);
    for (Field& f : held) {
        if (!f.used) {
            if (!slot) slot = &f;
            continue;
        }
        if (f.x == x && f.y == y && f.width == width && f.font == font && f.color == color) {
            slot = &f;
            continue;
        }
        if (Overlap(f, field)) clash = true;
    }
    if (clash || !slot) {
        // Drawn now, after what is held, as it would have been.
        HoldBackDrawing(nullptr);
        Draw(field);
        return;
    }
    *slot = field;
    HoldBackDrawing(DrawHeld);
}
