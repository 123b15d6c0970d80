// The picture sources and their rendering into file records.
#include <gtest/gtest.h>

#include "tools/graphics/picture_source.h"
#include "tools/graphics/planar_record.h"
#include "ui/text.h"

namespace {

using pictures::Canvas;
using pictures::NumberedPicture;

// Renders picture source text held in strings, then checks the canvases, the error messages and
// the encoding of a canvas into a file record. Render wraps the source renderer for these tests:
// on failure it returns an empty list and hands over the message if asked, so partly rendered
// pictures never reach a test. The encoding tests skip the text step and paint a Canvas directly.
// Pixels are colour numbers from 0 to 15, with kClear marking those not painted.
std::vector<NumberedPicture> Render(const std::string& text, std::string* error = nullptr) {
    std::vector<NumberedPicture> out;
    std::string why;
    bool ok = pictures::RenderPictureSource(text, "test.pic", StandardFont(), out, why);
    if (error) *error = ok ? "" : why;
    return ok ? out : std::vector<NumberedPicture>{};
}

TEST(GraphicsSourceTest, DrawingCommandsAndArtSetTheNamedPixels) {
    auto out = Render(
        "image 3 6 4 blue   # background\n"
        "rect 0 0 1 1 yellow\n"
        "line 5 0 5 3 15\n"
        "art 2 2\n"
        "  c.a\n"
        "  .4\n"
        "end\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].number, 3);
    const Canvas& c = out[0].canvas;
    // One hex digit stands for each pixel: 1 is the blue background, e yellow, f the line in
    // colour 15. The art block starts at 2,2 and its dots leave pixels alone, so the row "c.a"
    // puts c at x 2 and a at x 4 while x 3 stays blue.
    const std::vector<std::string> expect = {"ee111f", "ee111f", "11c1af", "11141f"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char e = expect[y][x];
            // Digits map to 0 to 9 and letters go on from 10, so 'e' gives 14.
            const int want = e <= '9' ? e - '0' : e - 'a' + 10;
            EXPECT_EQ(c.At(x, y), want) << x << "," << y;
        }
}

TEST(GraphicsSourceTest, AButtonGivesARaisedAndAPressedPicture) {
    // The first two numbers are the raised and pressed pictures, the next two the size. In 20 by
    // 16 the outline ends at 19,15, which puts the inner lower right edge at 18,14.
    auto out = Render("button 4 5 20 16\nrect 6 6 7 7 red\n");
    ASSERT_EQ(out.size(), 2u);
    const Canvas& up = out[0].canvas;
    const Canvas& down = out[1].canvas;
    EXPECT_EQ(out[0].number, 4);
    EXPECT_EQ(out[1].number, 5);
    // Outline, lit top-left and shaded bottom-right edges when raised...
    EXPECT_EQ(up.At(0, 0), 0);
    EXPECT_EQ(up.At(1, 1), 15);
    EXPECT_EQ(up.At(18, 14), 8);
    // ...inverted when pressed, with the content moved one pixel.
    EXPECT_EQ(down.At(0, 0), 0);
    EXPECT_EQ(down.At(18, 14), 15);
    EXPECT_EQ(down.At(2, 2), 8);
    EXPECT_EQ(up.At(6, 6), 4);
    EXPECT_EQ(up.At(8, 8), 7);
    // The red square covers 6 to 7 when raised and 7 to 8 when pressed, so 6,6 shows the button
    // face again and 8,8 turns red.
    EXPECT_EQ(down.At(6, 6), 7);
    EXPECT_EQ(down.At(8, 8), 4);
}

TEST(GraphicsSourceTest, MistakesNameTheSourceLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rect 0 0 1 1 red\n", "test.pic:1: rect: no picture begun"},
        {"image 0 4 4\nrect 0 0 1 1 purple\n", "test.pic:2: rect: argument 5 is not a colour"},
        {"image 0 4 4\n\nline 0 0 x 1 red\n", "test.pic:3: line: argument 3 is not a number"},
        {"image 0 4 4\nart 0 0\n12g\nend\n", "test.pic:3: art: 'g' is not a colour"},
        {"image 0 4 4\nart 0 0\n12\n", "art block without end"},
        {"image 0 0 4\n", "test.pic:1: picture size out of range"},
        {"button 0 1 40 20\ncaption \"MUCH TOO LONG\"\n", "test.pic:2: caption: too wide"},
        {"image 0 4 4\ntext 0 0 red \"open\n", "test.pic:2: unterminated string"},
        {"image 0 4 4\nspray 1 2\n", "test.pic:2: unknown command spray"},
    };
    for (const auto& [source, message] : cases) {
        std::string error;
        EXPECT_TRUE(Render(source, &error).empty()) << source;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

TEST(GraphicsSourceTest, RecordsHoldFourPlanesOfPaddedRows) {
    Canvas c(9, 2, 0);
    c.Set(0, 0, 15);  // every plane, leftmost bit
    c.Set(8, 1, 5);   // planes 0 and 2, first bit of the row's second byte
    const auto r = pictures::EncodePlanarRecord(c);
    ASSERT_EQ(r.size(), 20u);
    // After the header come four planes of 4 bytes, 2 for each row. Colour 15 sets the first byte
    // in all of them; colour 5 is binary 0101, so the last byte is set in planes 0 and 2 alone.
    const std::vector<uint8_t> expect = {9, 0, 2, 0,  0x80, 0, 0, 0x80,  0x80, 0, 0, 0,
                                         0x80, 0, 0, 0x80,  0x80, 0, 0, 0};
    EXPECT_EQ(r, expect);
}

TEST(GraphicsSourceTest, RecordsRefuseUnpaintedPixelsAndImpossibleSizes) {
    Canvas unpainted(4, 4, 7);
    unpainted.Set(1, 1, 0);
    EXPECT_FALSE(pictures::EncodePlanarRecord(unpainted).empty());
    // Nothing is painted over kClear here, and an empty result is how the encoder refuses.
    Canvas hole(4, 4, pictures::kClear);
    EXPECT_TRUE(pictures::EncodePlanarRecord(hole).empty());
    EXPECT_TRUE(pictures::EncodePlanarRecord(Canvas(4096, 33, 0)).empty());  // 4 + 4 * 33 * 512 > 65535
    // 4 + 4 * 31 * 512 = 63492 fits. Even 32 rows would make 65540, so 31 is the most at this
    // width.
    EXPECT_FALSE(pictures::EncodePlanarRecord(Canvas(4096, 31, 0)).empty());
}

}  // namespace
