// The drawing primitives, pixel by pixel on the display memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "memory/alloc.h"
#include "support/message_recorder.h"
#include "ui/screen_fixture.h"

namespace {

// Checks the drawing primitives by writing to the headless display and reading the memory back.
// Several tests reach the same picture by two routes, with a clear in between, and compare whole
// Screen() snapshots, so a stray pixel anywhere visible fails them; others count one colour over
// the full screen and again over the expected rectangle. The image tests rely on one layout: a
// four-byte header with width and height, then four planes whose rows are padded to whole bytes.
// Background colour 3 matters too, since its set bits show whether a primitive clears planes as
// well as setting them.
class ScreenTest : public HeadlessScreen {};

TEST_F(ScreenTest, RectanglesIncludeTheirEdgesInEitherCornerOrder) {
    FillRect(10, 10, 10, 10, kRed);
    EXPECT_EQ(Count(kRed), 1);
    EXPECT_EQ(GetPixel(10, 10), kRed);

    ClearScreen(kBackground);
    FillRect(10, 0, 20, 5, kRed);
    const std::vector<int> forward = Screen();
    // Edges count on both sides: columns 10 to 20 are 11, rows 0 to 5 are 6.
    EXPECT_EQ(Count(kRed), 11 * 6);
    ClearScreen(kBackground);
    FillRect(20, 5, 10, 0, kRed);
    EXPECT_EQ(Screen(), forward);
}

TEST_F(ScreenTest, RectangleEdgesInsideOneByteAndAcrossBytes) {
    // Each colour bit lands in its own plane; partial bytes keep their neighbours.
    struct Case {
        int16_t x1, x2;
    };
    // A byte holds eight pixels. 3..5 stays inside one byte, 7..8 takes one pixel from each of
    // two, 0..639 is whole bytes only, and 6..17 has a partial byte at either end of a full one.
    for (Case c : {Case{3, 5}, Case{7, 8}, Case{0, 639}, Case{6, 17}}) {
        ClearScreen(kBackground);
        // Colour 13 is binary 1101 over background 0011, so plane 1 has to be cleared. A fill that
        // only set bits would leave 15.
        FillRect(c.x1, 40, c.x2, 41, 13);
        EXPECT_EQ(Count(13), (c.x2 - c.x1 + 1) * 2) << c.x1 << ".." << c.x2;
        // The neighbour is checked only where one exists: column -1 is off the screen, and so is
        // column 640 on the other side.
        if (c.x1 > 0) EXPECT_EQ(GetPixel(int16_t(c.x1 - 1), 40), kBackground);
        if (c.x2 < 639) EXPECT_EQ(GetPixel(int16_t(c.x2 + 1), 41), kBackground);
    }
}

TEST_F(ScreenTest, LinesIncludeBothEndsWhicheverWayTheyAreGiven) {
    DrawLine(5, 7, 5, 7, kRed);
    EXPECT_EQ(Count(kRed), 1);
    EXPECT_EQ(GetPixel(5, 7), kRed);

    ClearScreen(kBackground);
    DrawLine(100, 50, 10, 50, kRed);
    EXPECT_EQ(Count(kRed), 91);
    // The same count as over the full screen, so the 91 pixels fill this row segment and none lies
    // elsewhere.
    EXPECT_EQ(Count(kRed, 10, 50, 100, 50), 91);

    ClearScreen(kBackground);
    DrawLine(30, 10, 30, 60, kWhite);
    const std::vector<int> down = Screen();
    EXPECT_EQ(Count(kWhite, 30, 10, 30, 60), 51);
    ClearScreen(kBackground);
    DrawLine(30, 60, 30, 10, kWhite);
    EXPECT_EQ(Screen(), down);

    // A slanted line is the same set of pixels drawn from either end.
    ClearScreen(kBackground);
    DrawLine(0, 0, 40, 10, kWhite);
    const std::vector<int> slant = Screen();
    // The longer axis decides the count: 40 steps in x give 41 pixels, one for each column.
    EXPECT_EQ(Count(kWhite), 41);
    ClearScreen(kBackground);
    DrawLine(40, 10, 0, 0, kWhite);
    // At column 2 the exact height is 0.5, a tie between two rows. Rounding that depended on the
    // drawing direction would pick different pixels from each end.
    EXPECT_EQ(Screen(), slant);
}

TEST_F(ScreenTest, ClearScreenFillsAllOfThePlaneMemory) {
    ClearScreen(5);  // planes 0 and 2
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = host::Plane(p);
        const uint8_t want = (5 & (1 << p)) ? 0xFF : 0x00;
        int wrong = 0;
        // The loop runs over every row of the plane, including those below the 480 visible ones
        // that Screen() doesn't read.
        for (int i = 0; i < host::kPlaneRows * host::kPlaneBytesPerRow; ++i) wrong += plane[i] != want;
        EXPECT_EQ(wrong, 0) << "plane " << p;
    }
    // Row 818 is far below the visible screen but still inside the plane memory.
    EXPECT_EQ(GetPixel(639, 818), 5);
}

TEST_F(ScreenTest, BadCoordinatesStayInsideTheDisplayMemory) {
    // Under the address sanitizer any write outside the planes would stop the test.
    FillRect(-100, -100, 32767, 32767, kRed);
    DrawLine(-500, -20, 900, 2000, kWhite);
    DrawLine(639, 818, 32767, -32768, kWhite);
    std::vector<uint8_t> image(PlanarImageSize(64, 8), 0xFF);
    Put16(image.data(), kImgWidth, 64);
    Put16(image.data(), kImgHeight, 8);
    // This image would reach column 663 and row 822, past the right edge and past the last row of
    // the memory.
    PutImage(600, 815, image.data());
    // Only the lower right part of this image is on the screen, columns 0 to 33 and rows 0 to 3.
    // All its plane bits are set, which is why (0, 0) is white below.
    PutImage(-30, -4, image.data());
    GetImage(620, 812, 64, 8, image.data());
    EXPECT_EQ(GetPixel(0, 0), kWhite);
    // Outside positions read as 0. The fill has painted the memory red, so a read that strayed
    // inside would not give 0.
    EXPECT_EQ(GetPixel(-1, 5), 0);
    EXPECT_EQ(GetPixel(5, 819), 0);
}

// A 9 x 2 pattern with every colour bit in use and distinct neighbours.
void DrawPattern(int16_t x, int16_t y) {
    // Drawn one pixel at a time with FillRect, so the pattern doesn't depend on the image routines
    // it tests. Row 0 has colours 0 to 8 and row 1 has 5 to 13.
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 9; ++i) FillRect(int16_t(x + i), int16_t(y + r), int16_t(x + i), int16_t(y + r), (i + 5 * r) % 16);
}

TEST_F(ScreenTest, ImagesAreTakenAndPutAtAnyByteOffset) {
    DrawPattern(3, 20);
    // Nine pixels need 2 bytes a row, so the buffer is 4 + 4 planes * 2 rows * 2 bytes = 20 bytes.
    std::vector<uint8_t> image(PlanarImageSize(9, 2));
    GetImage(3, 20, 9, 2, image.data());
    EXPECT_EQ(Get16(image.data(), kImgWidth), 9);
    EXPECT_EQ(Get16(image.data(), kImgHeight), 2);
    // Rows of 2 bytes; the second byte holds one pixel and seven clear bits.
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 2; ++r) EXPECT_EQ(image[kImgPlanes + (p * 2 + r) * 2 + 1] & 0x7F, 0) << p << r;

    const std::vector<int> drawn = Screen();
    FillRect(0, 20, 20, 21, kBackground);
    PutImage(3, 20, image.data());
    EXPECT_EQ(Screen(), drawn);

    ClearScreen(kBackground);  // the pattern drawn 3 columns further left
    DrawPattern(0, 20);
    const std::vector<int> shifted = Screen();
    ClearScreen(kBackground);
    PutImage(0, 20, image.data());
    EXPECT_EQ(Screen(), shifted);
    // Column 9 falls on the first padding bit of the second byte; padding must not reach the
    // screen.
    EXPECT_EQ(GetPixel(9, 20), kBackground);
}

// Images of every width class at every bit offset, near the right edge of
// the plane memory too: taken and put back pixel for pixel.
TEST_F(ScreenTest, ImagesMatchTheScreenPixelForPixelAtEveryOffset) {
    // Adjacent columns differ, so a shift by one shows. The x / 8 term breaks the repeat that x *
    // 7 alone would have every 16 columns, so a shift by two bytes shows as well.
    for (int16_t x = 0; x < 640; ++x) FillRect(x, 0, x, 40, (x * 7 + x / 8) % 16);
    const std::vector<int> before = Screen();
    // These start columns, with the widths below, cover aligned and unaligned rows; 615 + 25 = 640
    // ends exactly at the last visible column.
    for (int16_t left : {0, 1, 3, 7, 8, 13, 600, 603, 615}) {
        for (uint16_t w : {1, 7, 8, 9, 15, 16, 17, 25}) {
            if (left + w > 640) continue;
            std::vector<uint8_t> image(PlanarImageSize(w, 3));
            GetImage(left, 10, w, 3, image.data());
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < w; ++i) {
                    // The colour is put together from the four planes, plane p giving bit p. Rows
                    // are left-aligned in the image whatever the screen column was.
                    int color = 0;
                    for (int p = 0; p < 4; ++p)
                        if (image[kImgPlanes + (p * 3 + r) * PlanarRowBytes(w) + i / 8] & (0x80 >> (i % 8)))
                            color |= 1 << p;
                    ASSERT_EQ(color, before[(10 + r) * 640 + left + i]) << left << " " << w << " " << i;
                }
            for (int p = 0; p < 4; ++p)
                for (int r = 0; r < 3; ++r) {
                    const uint8_t last = image[kImgPlanes + (p * 3 + r + 1) * PlanarRowBytes(w) - 1];
                    // The mask selects the bits after the last pixel: width 9 uses one bit of its
                    // last byte, giving 0x7F, while width 8 uses all of them, giving 0.
                    EXPECT_EQ(last & (0xFF >> ((w - 1) % 8 + 1)), 0) << "unused bits clear, width " << w;
                }
            // Put at another offset: exactly the w x 3 pixels there change.
            const int16_t to = int16_t(639 - w - (left % 5));
            FillRect(0, 50, 639, 52, kBackground);
            PutImage(to, 50, image.data());
            for (int r = 0; r < 3; ++r)
                for (int x = 0; x < 640; ++x) {
                    const bool inside = x >= to && x < to + w;
                    const int want = inside ? before[(10 + r) * 640 + left + (x - to)] : kBackground;
                    ASSERT_EQ(GetPixel(int16_t(x), int16_t(50 + r)), want) << left << " " << w << " " << x;
                }
        }
    }
}

TEST_F(ScreenTest, GlyphRowsSetOnlyTheirBitsAndAreCutAtTheEdge) {
    PutGlyphRow(3, 5, 0xA5, kRed);  // across two bytes
    PutGlyphRow(636, 6, 0xFF, kRed);  // the last four columns only
    // 0xA5 has four set bits, and four of the second row's eight columns are left after the cut at
    // 639.
    EXPECT_EQ(Count(kRed), 4 + 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetPixel(int16_t(3 + i), 5), (0xA5 & (0x80 >> i)) ? kRed : kBackground);
    EXPECT_EQ(Count(kRed, 636, 6, 639, 6), 4);
}

TEST_F(ScreenTest, PutImageTouchesOnlyItsOwnPixels) {
    ClearScreen(kWhite);
    FillRect(100, 100, 104, 100, kBackground);
    std::vector<uint8_t> image(PlanarImageSize(5, 1), 0);
    GetImage(100, 100, 5, 1, image.data());  // five background pixels
    // The source strip is painted over first, so the five background pixels counted below can only
    // come from PutImage. They also need planes 2 and 3 cleared; merging bits into white would
    // leave white.
    FillRect(100, 100, 104, 100, kWhite);
    PutImage(6, 1, image.data());
    EXPECT_EQ(Count(kBackground), 5);
    EXPECT_EQ(Count(kBackground, 6, 1, 10, 1), 5);
    EXPECT_EQ(GetPixel(5, 1), kWhite);
    EXPECT_EQ(GetPixel(11, 1), kWhite);
}

TEST_F(ScreenTest, ZeroSizedImagesHoldOnlyTheHeader) {
    uint8_t image[8];
    // The filler shows how far GetImage writes: with width 0, byte 4 must still hold it.
    std::memset(image, 0xAA, sizeof image);
    GetImage(10, 10, 0, 5, image);
    EXPECT_EQ(Get16(image, kImgWidth), 0);
    EXPECT_EQ(Get16(image, kImgHeight), 5);
    EXPECT_EQ(image[4], 0xAA);
    const std::vector<int> before = Screen();
    PutImage(10, 10, image);
    EXPECT_EQ(Screen(), before);
}

TEST_F(ScreenTest, SavedAreaStopsShortOfItsCornerAndComesBackExactly) {
    FillRect(90, 90, 250, 200, kDarkGrey);
    DrawLine(100, 100, 198, 149, kYellow);
    DrawLine(105, 149, 198, 100, kWhite);
    uint8_t* area = SaveScreenArea(100, 100, 200, 150);
    ASSERT_NE(area, nullptr);
    // The saved width is 99, or 13 bytes a row: 4 + 4 * 50 * 13 = 2604. Columns 199 and 200 and
    // row 150 are left out.
    EXPECT_EQ(BlockSize(area), 2604u);
    EXPECT_EQ(Get16(area, kImgWidth), 99);
    EXPECT_EQ(Get16(area, kImgHeight), 50);

    // Columns 100..198 and rows 100..149 come back; their neighbours do not.
    std::vector<int> expected = Screen();
    for (int y = 80; y <= 210; ++y)
        for (int x = 80; x <= 260; ++x)
            if (!(x >= 100 && x <= 198 && y >= 100 && y <= 149)) expected[y * 640 + x] = kRed;
    // The red covers a margin around the saved area, so a restore that is one pixel too wide or
    // too narrow shows up.
    FillRect(80, 80, 260, 210, kRed);
    RestoreScreenArea(100, 100, area);
    EXPECT_EQ(Screen(), expected);
}

TEST_F(ScreenTest, SavingFailsWithMessage23WhenMemoryIsShort) {
    MessageRecorder messages;
    // The same area took 2604 bytes in the test above, so it can't be saved in what is left.
    LeaveLowMemory(1000);
    EXPECT_EQ(SaveScreenArea(100, 100, 200, 150), nullptr);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{23});
    EXPECT_EQ(host::MouseShowCounter(), -1) << "the pointer is shown again";
}

TEST_F(ScreenTest, ColoursAreShownAsEightBitValues) {
    struct Case {
        int index;
        uint8_t r, g, b;
    };
    // v * 255 / 63, rounded.
    for (Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 170}, Case{6, 73, 16, 0}, Case{7, 162, 162, 162},
                   Case{8, 77, 77, 77}, Case{9, 0, 0, 255}, Case{11, 85, 255, 255}, Case{15, 243, 243, 243}}) {
        uint8_t rgb[3];
        // Rounding matters: a colour level of 18 out of 63 gives 18 * 255 / 63 = 72.86, shown as
        // 73, where cutting off would give 72.
        host::ShownColor(c.index, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.index;
        EXPECT_EQ(rgb[1], c.g) << c.index;
        EXPECT_EQ(rgb[2], c.b) << c.index;
    }
}

}  // namespace
