// Bitmap text: the standard font, strings, line splitting, layout in a
// rectangle and formatted fields.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "memory/alloc.h"
#include "ui/screen_fixture.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// Checks text from the font's bytes up to formatted fields. DrawString is first compared with the
// raw glyph bits; the layout tests then use it as the reference, with Expected drawing strings at
// pen positions worked out by hand. Expected clears the screen before and after its snapshot, so
// it has to be called before the drawing under test, never between that drawing and the
// comparison. Pen heights are baselines: a glyph's top row lies 10 rows above the given y.
class TextTest : public HeadlessScreen {
protected:
    static Widget Rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        Widget w{};
        w.x1 = x1;
        w.y1 = y1;
        w.x2 = x2;
        w.y2 = y2;
        return w;
    }
    // The screen after drawing `lines` with DrawString at the given pens.
    struct Pen {
        int x, baseline;
        const char* text;
    };
    std::vector<int> Expected(std::initializer_list<Pen> pens, int color = kBlack) {
        ClearScreen(kBackground);
        for (const Pen& p : pens) DrawString(int16_t(p.x), int16_t(p.baseline), p.text, color, StandardFont());
        std::vector<int> s = Screen();
        ClearScreen(kBackground);
        return s;
    }
};

TEST_F(TextTest, StandardFontHeaderAndGlyphs) {
    const BitmapFont* f = StandardFont();
    EXPECT_EQ(std::vector<int>(f, f + 6), (std::vector<int>{1, 12, 10, 8, 32, 255}));
    std::set<std::vector<uint8_t>> seen;
    for (int c = 32; c <= 255; ++c) {
        // Six header bytes come first, then 13 bytes for each character from code 32: its width
        // and 12 rows. 'A' is at 6 + 33 * 13 = 435.
        const uint8_t* glyph = f + 6 + (c - 32) * 13;
        EXPECT_EQ(glyph[0], 8) << c;
        std::vector<uint8_t> rows(glyph + 1, glyph + 13);
        int ink = 0;
        for (uint8_t r : rows) ink += __builtin_popcount(r);
        if (c == ' ' || c == 255) {  // 255: the no-break space
            EXPECT_EQ(ink, 0);
            continue;
        }
        EXPECT_GT(ink, 0) << "character " << c << " has no ink";
        // The insert reports false when an equal set of rows is already there, which is how two
        // characters with the same shape are caught.
        EXPECT_TRUE(seen.insert(rows).second) << "character " << c << " looks like another";
        // The rightmost column stays clear so that characters never touch;
        // the shades, box and block characters fill the cell to join.
        const bool joins = c == '_' || (c >= 176 && c <= 223);
        // Bit 0 is the rightmost of the eight columns, as bit 7 is drawn leftmost.
        for (uint8_t r : rows)
            if (!joins) EXPECT_EQ(r & 1, 0) << "character " << c;
    }
    // Descenders only below the baseline of letters that have them.
    for (char c : std::string("gjpqy,;")) {
        const uint8_t* glyph = f + 6 + (c - 32) * 13 + 1;
        // Rows 10 and 11 are the two lowest of the glyph, drawn at the pen's y and one row below
        // it.
        EXPECT_NE(glyph[10] | glyph[11], 0) << c;
    }
    for (char c : std::string("ABZaoz019")) {
        const uint8_t* glyph = f + 6 + (c - 32) * 13 + 1;
        EXPECT_EQ(glyph[10] | glyph[11], 0) << c;
    }
}

TEST_F(TextTest, StringsDrawSetBitsFromTheBaselineAndSkipForeignCodes) {
    // The glyph's top row is 10 rows above y; only set bits are drawn.
    const int16_t end = DrawString(40, 30, "H", kBlack, StandardFont());
    // The return value is the pen after the last character: 40 plus one cell of 8.
    EXPECT_EQ(end, 48);
    const uint8_t* h = StandardFont() + 6 + ('H' - 32) * 13 + 1;
    int ink = 0;
    for (int r = 0; r < 12; ++r) {
        ink += __builtin_popcount(h[r]);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(GetPixel(int16_t(40 + i), int16_t(20 + r)), (h[r] & (0x80 >> i)) ? kBlack : kBackground);
    }
    // The loop above looks only at the glyph's cell; the full-screen count shows that nothing was
    // drawn outside it.
    EXPECT_EQ(Count(kBlack), ink);

    const std::vector<int> plain = Expected({{100, 100, "AB"}});
    // The literal is split because "\x01B" would be read as a single hex escape. Codes 1 and 10
    // lie below the font's first character and take no width, so the pen ends at 100 + 2 * 8 =
    // 116.
    EXPECT_EQ(DrawString(100, 100, "A\x01" "B\n", kBlack, StandardFont()), 116);
    EXPECT_EQ(Screen(), plain);
}

// Every byte from 128 to 255 (code page 437) draws one cell of its own, so
// a code-page name keeps its letters and its columns.
TEST_F(TextTest, CodePageBytesDrawOneCellEach) {
    for (int c = 128; c <= 255; ++c) {
        SCOPED_TRACE(c);
        const char text[] = {'A', char(c), 'B', 0};
        ClearScreen(kBackground);
        EXPECT_EQ(DrawString(100, 100, text, kBlack, StandardFont()), 124);
        // A and B stand where they stand beside any other letter.
        const std::vector<int> beside = Screen();
        // The reference has a space in the middle, so the two screens may differ only in the
        // second cell, columns 108 to 115.
        const char plain[] = {'A', ' ', 'B', 0};
        ClearScreen(kBackground);
        DrawString(100, 100, plain, kBlack, StandardFont());
        const std::vector<int> spaced = Screen();
        int differ = 0, outside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (beside[size_t(y) * 640 + size_t(x)] == spaced[size_t(y) * 640 + size_t(x)]) continue;
                ++differ;
                if (x < 108 || x > 115) ++outside;
            }
        EXPECT_EQ(outside, 0) << "ink outside the middle cell";
        if (c != 255) EXPECT_GT(differ, 0) << "no ink";  // 255 is the no-break space
    }
    ClearScreen(kBackground);
}

TEST_F(TextTest, NextLineCopiesOneLineAndStopsAtAnEmptyOne) {
    struct Case {
        const char* text;
        int next;
        const char* line;
    };
    // The result is the offset at which to go on: 3 is just past the break in "AB\nC", and 2 is
    // the terminator of "AB". An empty line gives -1 and a null line, even when text follows it.
    for (Case c : {Case{"AB\nC", 3, "AB"}, Case{"AB", 2, "AB"}, Case{"A\n\nB", 2, "A"}, Case{"", -1, nullptr},
                   Case{"\nA", -1, nullptr}}) {
        // Starts as a non-null dummy, so a null afterwards proves that NextLine set it.
        char* line = reinterpret_cast<char*>(1);
        EXPECT_EQ(NextLine(c.text, &line), c.next) << c.text;
        if (c.line) {
            ASSERT_NE(line, nullptr);
            EXPECT_STREQ(line, c.line);
            // The line comes back as a block of its own, which the caller has to free.
            FreeGroup({line});
        } else {
            EXPECT_EQ(line, nullptr) << c.text;
        }
    }
}

TEST_F(TextTest, WidthAndLineCountStopAtTheFirstEmptyLine) {
    struct Case {
        const char* text;
        int width, lines;
    };
    // The width is that of the longest line, 4 * 8 = 32 for "cdef". A break at the very end adds
    // no line, and text after an empty line counts for neither value.
    for (Case c : {Case{"", 0, 0}, Case{"A", 8, 1}, Case{"A\n\nB", 8, 1}, Case{"A\nBBB\n", 24, 2},
                   Case{"\nLONG", 0, 0}, Case{"ab\ncdef\ng", 32, 3}, Case{"A\n\nLONGER LINE", 8, 1}}) {
        EXPECT_EQ(TextWidth(c.text, StandardFont()), c.width) << c.text;
        EXPECT_EQ(LineCount(c.text), c.lines) << c.text;
    }
}

TEST_F(TextTest, StackedLinesStartElevenBelowTheTopAndAreFourteenApart) {
    const Widget r = Rect(100, 50, 300, 120);
    // The first glyph row is at 50 + 11 = 61, which puts the baseline at 71. GONE is missing here
    // because the empty line before it ends the text.
    const std::vector<int> want = Expected({{100, 71, "ONE"}, {100, 85, "TWO"}, {100, 99, "III"}});
    DrawTextInRect(&r, "ONE\nTWO\nIII\n\nGONE", TextStack, kBlack, StandardFont());
    EXPECT_EQ(Screen(), want);
}

TEST_F(TextTest, LayoutFlagsAndTheirPrecedence) {
    const Widget r = Rect(100, 50, 301, 120);  // width 201, height 70
    // Centred: x1 + (201 - 3 * 8) / 2 = 188; centred vertically: 50 + (70 - 12) / 2 + 12 = 91.
    struct Case {
        const char* what;
        uint32_t flags;
        int x, baseline;
    };
    // Left means 10 columns in from x1. Top puts the baseline on y1 itself, so those letters stand
    // above the rectangle's upper edge.
    for (Case c : {Case{"centre x, stack", TextCenterX | TextStack, 188, 71},
                   Case{"left wins over centre", TextLeft | TextCenterX | TextStack, 110, 71},
                   Case{"centre y", TextLeft | TextCenterY, 110, 91},
                   Case{"stack wins over centre y", TextLeft | TextCenterY | TextStack, 110, 71},
                   Case{"top wins over stack", TextLeft | TextTop | TextStack | TextCenterY, 110, 50}}) {
        const std::vector<int> want = Expected({{c.x, c.baseline, "ABC"}});
        DrawTextInRect(&r, "ABC", c.flags, kBlack, StandardFont());
        EXPECT_EQ(Screen(), want) << c.what;
        ClearScreen(kBackground);
    }
}

TEST_F(TextTest, BackgroundBandOnlyBehindCentredLines) {
    const Widget r = Rect(100, 50, 301, 120);
    DrawTextInRect(&r, "ABC", TextCenterX | TextStack | TextBackground, kBlack, StandardFont());
    // Band (187, 58)-(213, 72): grey where the glyphs left it.
    EXPECT_EQ(Count(kBackground, 187, 58, 213, 72), 0);
    // Grey counted one pixel beyond the band on every side equals all the grey on the screen, so
    // none lies outside it.
    EXPECT_EQ(Count(kLightGrey, 186, 57, 214, 73), Count(kLightGrey));
    // The band has 213 - 187 + 1 = 27 columns and 15 rows; each of its pixels is either grey or
    // part of a glyph.
    EXPECT_EQ(Count(kLightGrey) + Count(kBlack, 187, 58, 213, 72), 27 * 15);

    ClearScreen(kBackground);
    // Left wins over centre, so the line isn't centred and the background flag has no effect.
    DrawTextInRect(&r, "ABC", TextLeft | TextCenterX | TextStack | TextBackground, kBlack, StandardFont());
    EXPECT_EQ(Count(kLightGrey), 0);
}

TEST_F(TextTest, FieldClearsItsBandSoAShorterValueReplacesALongerOne) {
    // Nine digits take 72 columns, 200 to 271, one more than the band. The last column of a digit
    // is blank, so no ink is left behind at 271 when the shorter value is drawn.
    DrawTextField(200, 100, StandardFont(), kBlack, 70, FieldFixedWidth, "%ld", {ArgLong(123456789)});
    DrawTextField(200, 100, StandardFont(), kBlack, 70, FieldFixedWidth, "%d", {ArgInt(7)});
    // The band is 71 wide and 13 high, its bottom row at y.
    EXPECT_EQ(Changed(), (Box{200, 88, 270, 100}));
    const std::vector<int> field = Screen();
    ClearScreen(kBackground);
    FillRect(200, 88, 270, 100, kLightGrey);
    DrawString(200, 100, "7", kBlack, StandardFont());
    EXPECT_EQ(Screen(), field);
    EXPECT_EQ(host::MouseShowCounter(), -1);
}

TEST_F(TextTest, FieldWithoutFixedWidthClearsTheTextWidth) {
    DrawTextField(10, 30, StandardFont(), kBlack, 70, 0, "%s", {ArgStr("abc")});
    // Three characters are 24 wide, and the cleared band runs from 10 to 10 + 24, both included.
    // The 70 passed in plays no part without the fixed-width flag.
    EXPECT_EQ(Changed(), (Box{10, 18, 34, 30}));
}

TEST_F(TextTest, FormattingOfFieldPlaceholders) {
    struct Case {
        const char* format;
        std::vector<MsgArg> args;
        const char* out;
    };
    // In "100%% %x%q end" the pair %% prints nothing either, so the two spaces around the dropped
    // conversions end up side by side.
    const std::vector<Case> cases = {
        {"%c:%d %u", {ArgChar('C'), ArgInt(-5), ArgUInt(65535)}, "C:-5 65535"},
        {"%ld files", {ArgLong(70000)}, "70000 files"},
        {"%lx!", {ArgLong(-1)}, "-1!"},  // the letter after l is skipped
        {"%s/%s", {ArgStr("A"), ArgStr("BC")}, "A/BC"},
        {"100%% %x%q end", {}, "100  end"},  // other conversions print nothing
        {"tail %", {}, "tail "},
        {"%d %d", {ArgInt(1)}, "1 "},       // a missing argument prints nothing
        {"%s", {ArgInt(3)}, ""},            // so does one of the wrong kind
    };
    for (const Case& c : cases) {
        char out[64];
        // An initializer list cannot be built from a vector: pass up to three.
        switch (c.args.size()) {
        case 0: FormatText(out, sizeof out, c.format, {}); break;
        case 1: FormatText(out, sizeof out, c.format, {c.args[0]}); break;
        case 2: FormatText(out, sizeof out, c.format, {c.args[0], c.args[1]}); break;
        // Three is the longest argument list in the table; a case with more would need a branch of
        // its own, or its extra arguments would be dropped.
        default: FormatText(out, sizeof out, c.format, {c.args[0], c.args[1], c.args[2]}); break;
        }
        EXPECT_STREQ(out, c.out) << c.format;
    }
}

TEST_F(TextTest, FieldTextIsCappedAt511Characters) {
    const std::string longText(600, 'x');
    char out[512];
    FormatText(out, sizeof out, "%s%s", {ArgStr(longText.c_str()), ArgStr("tail")});
    // The 512-byte buffer keeps one byte for the terminator, so the text is cut at 511 and "tail"
    // never gets in.
    EXPECT_EQ(std::strlen(out), 511u);
    DrawTextField(0, 400, StandardFont(), kBlack, 639, FieldFixedWidth, "%s", {ArgStr(longText.c_str())});
    // The text is far wider than the screen, yet the change stays within columns 0 to 639 and the
    // band's 13 rows.
    EXPECT_EQ(Changed(), (Box{0, 388, 639, 400}));
}

}  // namespace
