// Bitmap text: single strings, multi-line texts laid out in a rectangle,
// and formatted fields drawn over a grey band.
#include "ui/text.h"

#include <cstdio>
#include <cstring>

#include "memory/alloc.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

// Header of a BitmapFont.
constexpr int kFontRowBytes = 0;
constexpr int kFontRows = 1;
constexpr int kFontBaseline = 2;
constexpr int kFontAdvance = 3;
constexpr int kFontFirst = 4;
constexpr int kFontLast = 5;
constexpr int kFontGlyphs = 6;

// The text buffer in DrawTextField is one byte larger, for the terminating zero.
constexpr int kFieldChars = 511;
constexpr int kBandColor = kLightGrey;

int LineLength(const char* line) {
    int n = 0;
    while (line[n] && line[n] != '\n') ++n;
    return n;
}

// Cuts the text silently at capacity - 1 characters and terminates it on each call, so `out` is a
// valid string between calls. `used` must be below capacity on entry.
void Append(char* out, int capacity, int& used, const char* text) {
    for (; *text && used < capacity - 1; ++text) out[used++] = *text;
    out[used] = 0;
}

}  // namespace

// y is the baseline, not the top row. The result is the x where the next character would go; with
// a null text or font that is x itself.
int16_t DrawString(int16_t x, int16_t y, const char* text, int color, const BitmapFont* font) {
    if (!text || !font) return x;
    const int rowBytes = font[kFontRowBytes], rows = font[kFontRows];
    const int first = font[kFontFirst], last = font[kFontLast];
    // A glyph is its width byte plus its rows: 1 byte per row and 14 rows make 15 bytes, so the
    // third glyph starts 30 bytes into the glyph data.
    const int glyphBytes = 1 + rowBytes * rows;
    const int top = y - font[kFontBaseline];
    int pen = x;
    // Reading the bytes as unsigned keeps codes from 128 up comparable with first and last; a
    // signed char would turn them negative.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // A character the font lacks draws nothing and does not move the pen.
        if (*p < first || *p > last) continue;
        // The final + 1 steps over the width byte, which is not used here: the pen moves by the
        // header's advance for every glyph.
        const uint8_t* glyph = font + kFontGlyphs + (*p - first) * glyphBytes + 1;
        for (int r = 0; r < rows; ++r)
            for (int b = 0; b < rowBytes; ++b)
                PutGlyphRow(int16_t(pen + b * 8), int16_t(top + r), glyph[r * rowBytes + b], color);
        pen += font[kFontAdvance];
    }
    return int16_t(pen);
}

int NextLine(const char* text, char** line) {
    *line = nullptr;
    // A blank line therefore ends a text: nothing after two line breaks in a row is reached.
    if (!text || text[0] == 0 || text[0] == '\n') return -1;
    const int n = LineLength(text);
    char* copy = nullptr;
    // A failed allocation returns the same -1 as the end of the text, with *line still null, so a
    // caller's loop just stops and has nothing to free.
    if (AllocGroup({Slot(copy, uint32_t(n) + 1)}) != 0) return -1;
    std::memcpy(copy, text, size_t(n));
    copy[n] = 0;
    *line = copy;
    // "AB\nC" gives 3, then "C" gives 1, which leaves the caller on the terminator, where the next
    // call returns -1.
    return text[n] == '\n' ? n + 1 : n;
}

// Pixel width of the longest line: "AB\nABCD" with an advance of 8 gives 32.
int TextWidth(const char* text, const BitmapFont* font) {
    if (!text || !font) return 0;
    int widest = 0;
    for (const char* p = text; *p && *p != '\n';) {
        const int n = LineLength(p);
        if (n > widest) widest = n;
        p += n;
        if (*p == '\n') ++p;
    }
    return widest * font[kFontAdvance];
}

// Follows the line rules of NextLine: "A\nB\n" counts 2 and "A\n\nB" counts 1.
int LineCount(const char* text) {
    if (!text) return 0;
    int lines = 0;
    for (const char* p = text; *p && *p != '\n';) {
        ++lines;
        p += LineLength(p);
        if (*p == '\n') ++p;
    }
    return lines;
}

void DrawTextInRect(const Widget* rect, const char* text, uint32_t flags, int color, const BitmapFont* font) {
    if (!rect || !text || !font) return;
    const int width = rect->x2 - rect->x1;
    const int height = rect->y2 - rect->y1;
    const int rows = font[kFontRows], advance = font[kFontAdvance];
    int index = 0;
    const char* rest = text;
    char* line = nullptr;
    for (int next; (next = NextLine(rest, &line)) != -1; rest += next, ++index) {
        const int chars = int(std::strlen(line));
        int x = rect->x1;
        bool centred = false;
        // TextLeft wins over TextCenterX. With neither, the line starts at x1 and gets no band.
        if (flags & TextLeft) {
            x = rect->x1 + 10;
        } else if (flags & TextCenterX) {
            // Each line is centred by its own length: 25 characters of advance 8 in a width of 340
            // start 70 pixels in. A line wider than the rectangle starts left of it.
            x = rect->x1 + (width - chars * advance) / 2;
            centred = true;
        }
        int baseline = rect->y1;
        // The first matching flag wins, and only TextStack moves down by line: with 14 rows its
        // baselines are y1 + 23, y1 + 39 and so on. TextTop puts the baseline on y1, so the text
        // stands above the edge.
        if (flags & TextTop)
            baseline = rect->y1;
        else if (flags & TextStack)
            baseline = rect->y1 + 9 + rows + (rows + 2) * index;
        else if (flags & TextCenterY)
            baseline = rect->y1 + (height - rows) / 2 + rows;
        if ((flags & TextBackground) && centred)
            FillRect(int16_t(x - 1), int16_t(baseline - rows - 1), int16_t(x + chars * advance + 1),
                     int16_t(baseline + 1), kBandColor);
        DrawString(int16_t(x), int16_t(baseline), line, color, font);
        // Each copy is freed here because the next NextLine call overwrites the pointer.
        FreeGroup({line});
    }
}

void FormatText(char* out, int capacity, const char* format, MsgArgs args, const char* allowed) {
    if (!out || capacity <= 0) return;
    int used = 0;
    out[0] = 0;
    if (!format) return;
    const MsgArg* arg = args.begin();
    // Uses up an argument even when its kind does not match, so one bad argument blanks its own
    // placeholder and the later ones stay paired.
    auto take = [&](ArgKind a, ArgKind b = ArgKind::None, ArgKind c = ArgKind::None) -> const MsgArg* {
        if (arg == args.end()) return nullptr;
        const MsgArg* got = arg++;
        return (got->kind == a || (b != ArgKind::None && got->kind == b) || (c != ArgKind::None && got->kind == c))
                   ? got
                   : nullptr;
    };
    for (const char* p = format; *p && used < capacity - 1; ++p) {
        if (*p != '%') {
            out[used++] = *p;
            out[used] = 0;
            continue;
        }
        const char conv = p[1];
        // Stopping at a lone % at the end keeps the two increments of p from running past the
        // terminator.
        if (conv == 0) break;
        ++p;
        // A placeholder that is not allowed takes no argument.
        if (!std::strchr(allowed, conv)) continue;
        char number[16] = "";
        switch (conv) {
        case 'c':
            if (const MsgArg* a = take(ArgKind::Char, ArgKind::Int16, ArgKind::UInt16)) {
                const char c[2] = {char(a->i & 0xFF), 0};
                if (c[0]) Append(out, capacity, used, c);
            }
            break;
        case 'd':
            if (const MsgArg* a = take(ArgKind::Int16, ArgKind::UInt16, ArgKind::Char)) {
                // Only the low 16 bits count, read as signed: 40000 prints as -25536. %u reads the
                // same bits as unsigned, so -1 prints as 65535.
                std::snprintf(number, sizeof number, "%d", int(int16_t(a->i)));
                Append(out, capacity, used, number);
            }
            break;
        case 'u':
            if (const MsgArg* a = take(ArgKind::UInt16, ArgKind::Int16, ArgKind::Char)) {
                std::snprintf(number, sizeof number, "%u", unsigned(uint16_t(a->i)));
                Append(out, capacity, used, number);
            }
            break;
        case 'l':
            // Whatever letter follows is skipped unread, so %lu also prints as signed.
            if (p[1]) ++p;  // the letter after the l
            if (const MsgArg* a = take(ArgKind::Int32, ArgKind::Int16, ArgKind::UInt16)) {
                std::snprintf(number, sizeof number, "%ld", long(a->i));
                Append(out, capacity, used, number);
            }
            break;
        case 's':
            if (const MsgArg* a = take(ArgKind::String); a && a->s) Append(out, capacity, used, a->s);
            break;
        default: break;
        }
    }
}

void DrawTextField(int16_t x, int16_t y, const BitmapFont* font, int color, int16_t width, uint32_t fieldFlags,
                   const char* format, MsgArgs args) {
    if (!font) return;
    char text[kFieldChars + 1];
    FormatText(text, sizeof text, format, args);
    // With a fixed width the band also wipes what a longer earlier text left behind; otherwise it
    // is only as wide as the new text.
    const int w = (fieldFlags & FieldFixedWidth) ? width : TextWidth(text, font);
    HidePointer();
    FillRect(x, int16_t(y - font[kFontRows]), int16_t(x + w), y, kBandColor);
    DrawString(x, y, text, color, font);
    ShowPointer();
}
