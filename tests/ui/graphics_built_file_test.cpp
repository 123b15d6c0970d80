// The BRAMBLE.GRP the build made from data/pictures/ loads, and each image
// draws pixel for pixel as its source renders.
#include <algorithm>
#include <filesystem>

#include "graphics_fixture.h"
#include "memory/list.h"
#include "tools/graphics/picture_source.h"
#include "ui/graphics.h"
#include "ui/text.h"

namespace {

// Compares two routes from the same picture sources to pixels: the built resource file loaded and
// drawn by the program, and the sources rendered directly by the picture tool. The file is copied
// into the fixture's data folder before loading, because that is where the program looks. Pictures
// are matched by their own number, which is also their position in the file, so the order in which
// the folder lists its sources does not matter.
class GraphicsBuiltFileTest : public GraphicsFixture {};

TEST_F(GraphicsBuiltFileTest, EveryImageDrawsAsItsSourceRenders) {
    std::filesystem::copy_file(std::filesystem::path(TOV_DATA_DIR) / "BRAMBLE.GRP", dir / "BRAMBLE.GRP");
    ASSERT_EQ(LoadAllGraphics(gApp), 0);
    EXPECT_TRUE(FatalReports().empty());

    std::vector<std::filesystem::path> sources;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TOV_SOURCE_DIR) / "data/pictures"))
        if (e.path().extension() == ".pic") sources.push_back(e.path());
    std::vector<pictures::NumberedPicture> rendered;
    for (const auto& s : sources) {
        std::string error;
        ASSERT_TRUE(pictures::RenderPictureFile(s.string(), StandardFont(), rendered, error)) << error;
    }
    ASSERT_GE(rendered.size(), 26u);
    // Equal counts catch a file with leftover or missing images, which drawing the rendered ones
    // alone could not fully show.
    EXPECT_EQ(ListCount(gApp->graphicsList), rendered.size());

    for (const auto& picture : rendered) {
        SCOPED_TRACE("image " + std::to_string(picture.number) + " from " + picture.origin);
        const pictures::Canvas& c = picture.canvas;
        ASSERT_LE(c.Width(), 640);
        ASSERT_LE(c.Height(), 480);
        // Clearing before each image keeps pixels of the previous one from passing as this one's.
        ClearScreen(kBlack);
        ASSERT_EQ(DrawGraphic(gApp, static_cast<uint16_t>(picture.number), 0, 0), 0);
        // Five mismatches end both loops, so a wholly wrong image does not flood the log.
        int mismatches = 0;
        for (int y = 0; y < c.Height() && mismatches < 5; ++y)
            for (int x = 0; x < c.Width() && mismatches < 5; ++x)
                if (GetPixel(x, y) != c.At(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << GetPixel(x, y) << ", source "
                                  << int(c.At(x, y));
                    ++mismatches;
                }
        // The pixel diagonally past the lower right corner must stay black; the clamp keeps the
        // position on the screen for images as wide or as high as it.
        EXPECT_EQ(GetPixel(std::min(c.Width(), 639), std::min(c.Height(), 479)), kBlack);
    }
}

}  // namespace
