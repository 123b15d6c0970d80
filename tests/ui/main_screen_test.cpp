// The wizard's main screen: the pictures where the layout puts them, the
// identification lines, the seven buttons and their click areas.
#include "ui/main_screen.h"

#include <filesystem>
#include <map>

#include "graphics_fixture.h"
#include "tools/graphics/picture_source.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/text.h"

namespace {

// Draws the main screen on the headless display and compares it, pixel by pixel, with pictures
// rendered directly from their .pic sources. The setup loads the graphics file through the
// program's own loader and renders the sources separately, so a number can be looked up on both
// sides. DrawMainScreen must run before any comparison, because Differences reads whatever the
// screen holds at that moment; the same call also fills the spots array that HitTest searches.
class MainScreenTest : public GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        // The base setup has just created this scratch folder and made it the data folder, so the
        // copy has to come after that call and before the load.
        std::filesystem::copy_file(std::filesystem::path(TOV_DATA_DIR) / "BRAMBLE.GRP", dir / "BRAMBLE.GRP");
        ASSERT_EQ(LoadAllGraphics(gApp), 0);
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::path(TOV_SOURCE_DIR) / "data/pictures")) {
            if (e.path().extension() != ".pic") continue;
            std::string error;
            ASSERT_TRUE(pictures::RenderPictureFile(e.path().string(), StandardFont(), rendered, error)) << error;
        }
        // Pointers into the vector are taken only once all pictures are in it; growing it
        // afterwards could move the elements and leave the map dangling.
        for (const auto& p : rendered) source[p.number] = &p.canvas;
        ClearScreen(kLightGrey);
    }

    // Pixels of the screen that differ from `image` placed at (x, y), outside
    // the rectangle `skip`.
    int Differences(uint16_t image, int x, int y, int skipX1 = 0, int skipY1 = 0, int skipX2 = -1,
                    int skipY2 = -1) {
        // at() throws for a number that has no rendered picture, so a missing source fails the
        // test instead of counting as no difference.
        const pictures::Canvas& c = *source.at(image);
        int differences = 0;
        for (int j = 0; j < c.Height(); ++j)
            for (int i = 0; i < c.Width(); ++i) {
                const int sx = x + i, sy = y + j;
                // Both edges of the skipped rectangle are included. With the default arguments its
                // right edge is -1 and its left edge 0, so nothing is skipped.
                if (sx >= skipX1 && sx <= skipX2 && sy >= skipY1 && sy <= skipY2) continue;
                if (GetPixel(sx, sy) != c.At(i, j)) ++differences;
            }
        return differences;
    }

    std::vector<pictures::NumberedPicture> rendered;
    std::map<int, const pictures::Canvas*> source;
    HotSpot spots[kMainHotSpots] = {};
};

TEST_F(MainScreenTest, ClickAreasCoverEachButtonAndNothingBetween) {
    DrawMainScreen(gApp, spots);
    for (int k = 0; k < kWizardButtonCount; ++k) {
        EXPECT_EQ(spots[k].code, k);
        // Areas are 83 columns wide and 87 apart: button 0 covers 18 to 100 and button 1 starts at
        // 105, which leaves columns 101 to 104 to no button.
        EXPECT_EQ(spots[k].x1, 18 + 87 * k);
        EXPECT_EQ(spots[k].y1, 390);
        EXPECT_EQ(spots[k].x2, spots[k].x1 + 82);
        EXPECT_EQ(spots[k].y2, 471);
    }
    // The end marker sits right after the last button, so the array needs one entry more than
    // there are buttons.
    EXPECT_EQ(spots[kWizardButtonCount].code, kHotSpotEnd);

    struct Click { int16_t x, y, code; };
    // Points on both sides of the edges, with -1 for a miss. The last button spans 18 + 87 * 6 =
    // 540 to 622, so (622, 471) is its final pixel and one step right or down misses.
    for (const Click c : {Click{100, 400, 0}, Click{102, 400, -1}, Click{18, 390, 0}, Click{17, 390, -1},
                          Click{18, 389, -1}, Click{105, 471, 1}, Click{104, 430, -1}, Click{622, 471, 6},
                          Click{623, 471, -1}, Click{622, 472, -1}}) {
        gApp->mouseX = c.x, gApp->mouseY = c.y;
        EXPECT_EQ(HitTest(gApp, spots), c.code) << "click at " << c.x << "," << c.y;
    }
}

TEST_F(MainScreenTest, PicturesLinesAndButtonsAreWhereTheLayoutPutsThem) {
    gApp->mousePresent = kMousePresent;
    int buttons = 0;
    host::MouseReset(buttons);
    DrawMainScreen(gApp, spots);
    // As in the DOS mouse driver, the pointer is visible at 0 and hidden while the counter is
    // negative.
    EXPECT_EQ(host::MouseShowCounter(), 0) << "the pointer ends up shown";

    EXPECT_EQ(Differences(25, 35, 0), 0);
    // The identification lines are drawn over the picture's plain left part.
    EXPECT_EQ(Differences(24, 178, 57, 0, 130, 320, 228), 0);
    for (const WizardButton* b = WizardButtons; b->x != -1; ++b) EXPECT_EQ(Differences(b->upImage, b->x, b->y), 0);

    // Each of the seven lines leaves yellow in its own band.
    struct Band { int x1, x2, top, bottom; };
    // The first two bands share rows 140 to 147 and are told apart by their columns alone.
    for (const Band band : {Band{20, 258, 140, 152}, Band{260, 280, 135, 147}, Band{20, 300, 155, 167},
                            Band{20, 300, 170, 182}, Band{20, 300, 185, 197}, Band{20, 300, 200, 212},
                            Band{20, 300, 215, 227}}) {
        int yellow = 0;
        for (int y = band.top; y <= band.bottom; ++y)
            for (int x = band.x1; x <= band.x2; ++x) yellow += GetPixel(x, y) == kYellow;
        // Only the amount of ink is tested, not the wording, so a line's text may change as long
        // as more than 20 yellow pixels remain.
        EXPECT_GT(yellow, 20) << "line at y " << band.bottom;
    }
}

TEST_F(MainScreenTest, TheButtonTableNamesTheImagesAndKeysOfEachStep) {
    const uint16_t keys[kWizardButtonCount] = {KeyS, Key1, Key2, Key3, Key4, Key5, KeyE};
    for (int k = 0; k < kWizardButtonCount; ++k) {
        // Up and down pictures are numbered in pairs: button 3 uses 6 and 7.
        EXPECT_EQ(WizardButtons[k].upImage, 2 * k);
        EXPECT_EQ(WizardButtons[k].downImage, 2 * k + 1);
        EXPECT_EQ(WizardButtons[k].key, keys[k]);
    }
    // The entry after the last button ends the table; the layout test's loop over WizardButtons
    // stops on this value.
    EXPECT_EQ(WizardButtons[kWizardButtonCount].x, -1);
}

// Pictures of the screen for people to look at: all buttons up, then each
// one pressed (written to screenshots/ in the build folder).
TEST_F(MainScreenTest, ScreenshotsOfEveryButtonState) {
    const auto shots = std::filesystem::path(TOV_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    gApp->mouseX = 639, gApp->mouseY = 479;
    // The first pass, -1, saves the screen with no button pressed. Each pass redraws everything,
    // so the button pressed in the pass before is up again.
    for (int pressed = -1; pressed < kWizardButtonCount; ++pressed) {
        ClearScreen(kLightGrey);
        DrawMainScreen(gApp, spots);
        std::string name = "main_screen_up.png";
        if (pressed >= 0) {
            const WizardButton& b = WizardButtons[pressed];
            ASSERT_EQ(DrawGraphic(gApp, b.downImage, b.x, b.y), 0);
            EXPECT_EQ(Differences(b.downImage, b.x, b.y), 0);
            name = "main_screen_down_" + std::to_string(pressed) + ".png";
        }
        std::string error;
        EXPECT_TRUE(host::WriteScreenshot((shots / name).string(), error)) << error;
    }
}

}  // namespace
