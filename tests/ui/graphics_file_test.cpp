// Loading the graphics resource file into extended memory and drawing its
// images by number.
#include "ui/graphics.h"

#include "graphics_fixture.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "support/message_recorder.h"

namespace {

// Writes small resource files byte by byte, loads them with LoadAllGraphics and checks the
// resulting list, the extended memory block, the drawn pixels and the error reports. A record is a
// 4-byte width and height followed by four colour planes, and a header of zeros ends the file.
// Loading fills graphicsList and graphicsBlock in gApp, and FindGraphic and DrawGraphic then pick
// a record by its position, counted from 0. The pattern steps through the colours by 7, which is
// odd, so 16 pixels in a row take 16 different colours.
std::vector<uint8_t> Pattern(int w, int h) {
    std::vector<uint8_t> colors(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<uint8_t>((i * 7 + 3) % 16);
    return colors;
}

class GraphicsFileTest : public GraphicsFixture {};

TEST_F(GraphicsFileTest, EndRecordAloneLoadsAnEmptyList) {
    WriteGraphicsFile(kEndRecord);
    EXPECT_EQ(LoadAllGraphics(gApp), 0);
    // Success with no images leaves a null list, so a null list alone does not mean failure; the
    // block is allocated all the same.
    EXPECT_EQ(gApp->graphicsList, nullptr);
    EXPECT_NE(gApp->graphicsBlock, 0);
    EXPECT_TRUE(FatalReports().empty());
}

TEST_F(GraphicsFileTest, RecordsLoadInFileOrderIntoOneBlock) {
    const auto nine = PlanarRecord(9, 2, Pattern(9, 2));
    const auto three = PlanarRecord(3, 1, Pattern(3, 1));
    // Nine pixels need 2 bytes a row, so the record is 4 + 4 planes * 2 rows * 2 bytes = 20.
    ASSERT_EQ(nine.size(), 20u);
    // Whatever follows the end record is ignored.
    WriteGraphicsFile(Concat({nine, three, kEndRecord, {0xFF, 0xFF, 0x12}}));

    ASSERT_EQ(LoadAllGraphics(gApp), 0);
    ASSERT_EQ(ListCount(gApp->graphicsList), 2);
    const GraphicEntry* first = FindGraphic(gApp, 0);
    const GraphicEntry* second = FindGraphic(gApp, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size, 20);
    EXPECT_EQ(first->offset, 0u);
    // Three pixels fit in 1 byte: 4 + 4 * 1 * 1 = 8. The record starts at 20, right behind the
    // first one, with no padding between them.
    EXPECT_EQ(second->size, 8);
    EXPECT_EQ(second->offset, 20u);
    EXPECT_EQ(FindGraphic(gApp, 2), nullptr);

    // The size comes from the whole file: 20 + 8 for the records, 4 for the end record and the 3
    // bytes after it.
    const ExtBlockRecord* block = FindExtBlock(gApp, gApp->graphicsBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->sizeKb, 1);  // 35 bytes: 35 / 1024 + 1
    uint8_t copy[28] = {};
    // The first 28 bytes of the block must equal both records, which shows that the headers are
    // kept along with the planes.
    ASSERT_EQ(MoveExt(gApp, copy, gApp->graphicsBlock, 28, 0, FromExt), 0);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 28), Concat({nine, three}));
}

TEST_F(GraphicsFileTest, DrawingPutsTheImageAndUnknownNumbersDrawNothing) {
    const auto colors = Pattern(9, 2);
    WriteGraphicsFile(Concat({PlanarRecord(9, 2, colors), kEndRecord}));
    ASSERT_EQ(LoadAllGraphics(gApp), 0);

    const auto before = Screen();
    for (uint16_t unknown : {1, 2, 0xFFFF}) EXPECT_EQ(DrawGraphic(gApp, unknown, 3, 5), -1);
    EXPECT_EQ(Screen(), before);

    ASSERT_EQ(DrawGraphic(gApp, 0, 3, 5), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(GetPixel(3 + x, 5 + y), colors[y * 9 + x]) << x << "," << y;
    // Nothing outside the image changed.
    EXPECT_EQ(GetPixel(2, 5), kLightGrey);
    // The image covers x 3 to 11 and y 5 to 6. Its rows are padded to 16 bits, so x 12 would
    // change if padding bits were drawn.
    EXPECT_EQ(GetPixel(12, 6), kLightGrey);
    EXPECT_EQ(GetPixel(3, 7), kLightGrey);
}

struct BadFile {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;  // the trace's fatal line
};

TEST_F(GraphicsFileTest, MalformedFilesFailWithTheMatchingReport) {
    const auto nine = PlanarRecord(9, 2, Pattern(9, 2));
    // A failed header read is fatal 2 and names the record's index, so two good records without an
    // end give ID 2. A failed body read is fatal 3 and names the computed size, or -1 when the
    // size is impossible. A width of 0x7FFF needs 4096 bytes a row here, and 4 + 4 * 4 * 4096 =
    // 65540 is over the limit.
    const std::vector<BadFile> cases = {
        {"empty file", {}, "fatal 2 LoadAllGraphics Could not read BRAMBLE.GRP header for ID 0."},
        {"half a header", {9, 0}, "fatal 2 LoadAllGraphics Could not read BRAMBLE.GRP header for ID 0."},
        {"no end record", Concat({nine, nine}),
         "fatal 2 LoadAllGraphics Could not read BRAMBLE.GRP header for ID 2."},
        {"record longer than the file", std::vector<uint8_t>(nine.begin(), nine.begin() + 14),
         "fatal 3 LoadAllGraphics Could not read BRAMBLE.GRP header for file size of 20."},
        {"header only", {9, 0, 2, 0},
         "fatal 3 LoadAllGraphics Could not read BRAMBLE.GRP header for file size of 20."},
        {"negative width", {0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "fatal 3 LoadAllGraphics Could not read BRAMBLE.GRP header for file size of -1."},
        {"record over 65535 bytes", Concat({{0xFF, 0x7F, 4, 0}, std::vector<uint8_t>(70000, 0)}),
         "fatal 3 LoadAllGraphics Could not read BRAMBLE.GRP header for file size of -1."},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start without the list and block of the one before. The pointer is
        // cleared by hand after the list is freed, and the block is released just when there is
        // one.
        ListFree(gApp->graphicsList);
        gApp->graphicsList = nullptr;
        if (gApp->graphicsBlock) ReleaseExtBlock(gApp, &gApp->graphicsBlock);
        WriteGraphicsFile(c.bytes);
        // Each report waits for a key, so every pass supplies its own; the one from the fixture
        // would serve a single case.
        host::InjectKey(0x1C0D);
        EXPECT_EQ(LoadAllGraphics(gApp), -1);
        // FatalReports starts a new trace on each call, so this compares the lines of the current
        // case alone.
        EXPECT_EQ(FatalReports(), std::vector<std::string>{c.report});
    }
}

TEST_F(GraphicsFileTest, MissingFileIsReportedByName) {
    EXPECT_EQ(LoadAllGraphics(gApp), -1);
    EXPECT_EQ(FatalReports(), std::vector<std::string>{"fatal 1 LoadAllGraphics Could not open BRAMBLE.GRP."});
    // The open fails before a block is requested, so none is left to release.
    EXPECT_EQ(gApp->graphicsBlock, 0);
}

TEST_F(GraphicsFileTest, TooLittleExtendedMemoryFailsWithoutAFatalReport) {
    WriteGraphicsFile(Concat({PlanarRecord(9, 2, Pattern(9, 2)), kEndRecord}));
    MessageRecorder messages;
    // The file itself is valid, which leaves the lack of memory as the sole cause of the failure.
    gApp->freeExtKb = 0;
    EXPECT_EQ(LoadAllGraphics(gApp), -1);
    EXPECT_FALSE(messages.calls.empty()) << "the arena reports the shortage itself";
    EXPECT_TRUE(FatalReports().empty());
    EXPECT_EQ(gApp->graphicsList, nullptr);
}

}  // namespace
