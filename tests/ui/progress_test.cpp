// Progress windows: the shared last percentage, the bar's width, the
// percentage line, and the screen given back on closing.
#include <gtest/gtest.h>

#include <vector>

#include "support/message_recorder.h"
#include "ui/progress.h"
#include "ui/screen_fixture.h"

namespace {

// These tests run the progress windows on a headless screen and check them by reading pixels back
// from display memory. The remembered percentage and the shared caption live outside the fixture,
// so setup puts both into a known state before each test. A test then opens a window, feeds it
// done and total counts, and compares bar pixels, the percentage or whole screens. Closing has to
// bring back what lay under the window.
class ProgressTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        // The percentage outlives a window, so a value left by an earlier test would decide
        // whether the first update here draws.
        SetLastProgressPercent(0);
        SetSharedProgressCaption("TESTING THE\nSHARED WINDOW");
    }
    void TearDown() override {
        // Some tests end with one of these windows open and others have closed it already, so
        // closing has to work in both states. It happens before the base class tears down the
        // application record.
        CloseProgress(&progress::shared);
        CloseProgress(&progress::graphics);
        HeadlessScreen::TearDown();
    }
    // Red pixels on the bar's middle row (the bar starts at column x1 + 11).
    static int BarPixels(const ProgressWindow& w) {
        const Widget bar = ResolveWidget(&w.bar);
        // The scan starts one column left of the bar and runs to the window's right edge, so red
        // spilling past either end is counted too.
        return Count(kRed, bar.x1 - 1, (bar.y1 + bar.y2) / 2, w.window.x2, (bar.y1 + bar.y2) / 2);
    }
};

TEST_F(ProgressTest, UpdatesDrawOnlyWhenThePercentageChanges) {
    ProgressWindow& w = progress::shared;
    ASSERT_EQ(OpenProgress(&w), 0);
    const std::vector<int> opened = Screen();
    struct Step {
        uint32_t done, total;
        int percent;
        int barPixels;  // the right edge is the left edge + width x fraction, both drawn
        bool redraws;
    };
    // The order matters, because each step is judged against the percentage the one before left
    // behind. 251 of 1000 is still 25 %, so the bar keeps its 78 pixels; 999 of 1000 is cut to 307
    // and gives 308 pixels with both edges.
    const Step steps[] = {
        {0, 1000, 0, 0, false},        // the remembered percentage is already 0
        {250, 1000, 25, 78, true},     // 308 x 0.25 = 77
        {251, 1000, 25, 78, false},
        {999, 1000, 99, 308, true},    // 308 x 0.999 = 307.69
        {1000, 1000, 100, 309, true},
        {1000, 1000, 100, 309, false},
        {2000, 1000, 100, 309, false}, // more than the total is 100 %
    };
    std::vector<int> last = opened;
    for (const Step& s : steps) {
        UpdateProgress(&w, s.done, s.total);
        EXPECT_EQ(LastProgressPercent(), s.percent) << s.done;
        EXPECT_EQ(BarPixels(w), s.barPixels) << s.done;
        const std::vector<int> now = Screen();
        EXPECT_EQ(now != last, s.redraws) << s.done;
        last = now;
    }
    EXPECT_EQ(CloseProgress(&w), 0);
}

TEST_F(ProgressTest, ZeroTotalIsAFullBar) {
    ASSERT_EQ(OpenProgress(&progress::shared), 0);
    // A total of zero must not be divided by; it counts as finished, and the full width of 308
    // gives 309 pixels.
    UpdateProgress(&progress::shared, 5, 0);
    EXPECT_EQ(LastProgressPercent(), 100);
    EXPECT_EQ(BarPixels(progress::shared), 309);
}

TEST_F(ProgressTest, PercentageLineIsDrawnOverAGreyBand) {
    ProgressWindow& w = progress::shared;
    ASSERT_EQ(OpenProgress(&w), 0);
    UpdateProgress(&w, 1, 2);
    // The line "  % 50  " (8 characters) centred in the window, baseline
    // y1 + 69 + 21 = 270, band one pixel beyond the text on each side.
    const int x = 155 + (330 - 64) / 2;
    // x is 288, so the band covers columns 287 to 353 and rows 257 to 271, 67 x 15 pixels. Grey
    // and black together must account for every one of them.
    EXPECT_EQ(Count(kLightGrey, x - 1, 257, x + 65, 271) + Count(kBlack, x - 1, 257, x + 65, 271), 67 * 15);
    // Characters 2 to 5 of the line, "% 50", occupy x + 16 to x + 47.
    EXPECT_GT(Count(kBlack, x + 16, 258, x + 48, 271), 0);
    EXPECT_EQ(Count(kBlack, x, 258, x + 15, 271), 0) << "two blanks lead the line";
}

TEST_F(ProgressTest, ANewWindowAfterOneThatEndedAtFullDrawsNothingAtFull) {
    ASSERT_EQ(OpenProgress(&progress::shared), 0);
    UpdateProgress(&progress::shared, 10, 10);
    CloseProgress(&progress::shared);
    ASSERT_EQ(OpenProgress(&progress::graphics), 0);
    const std::vector<int> opened = Screen();
    // The 100 left by the closed window still counts, so 7 of 7 is no change and the new window's
    // bar stays undrawn until a different percentage arrives.
    UpdateProgress(&progress::graphics, 7, 7);
    EXPECT_EQ(Screen(), opened);
    UpdateProgress(&progress::graphics, 1, 2);
    EXPECT_EQ(BarPixels(progress::graphics), 145);  // 288 x 0.5 = 144
}

TEST_F(ProgressTest, ClosingGivesBackTheScreenUnderWindowAndShadowArea) {
    // Slanted lines in changing colours make a restored area that is shifted or incomplete show up
    // in the comparison.
    for (int x = 0; x < 640; x += 7) DrawLine(int16_t(x), 0, int16_t(639 - x), 479, x % 16);
    const std::vector<int> before = Screen();
    for (ProgressWindow* w : {&progress::graphics, &progress::fatLoad, &progress::shared, &progress::fatMirror,
                              &progress::freeClusters, &progress::lastCluster}) {
        ASSERT_EQ(OpenProgress(w), 0);
        // 75 % and then 100 % differ from each other and from the remembered 0 or 100, so both
        // updates really draw before the window closes.
        UpdateProgress(w, 3, 4);
        UpdateProgress(w, 4, 4);
        EXPECT_EQ(CloseProgress(w), 0);
        EXPECT_EQ(Screen(), before) << w->caption.text;
        EXPECT_EQ(host::MouseShowCounter(), -1);
    }
}

TEST_F(ProgressTest, CaptionsAndBarsOfTheFixedWindows) {
    struct Case {
        ProgressWindow* w;
        const char* caption;
        int barWidth;
    };
    for (Case c : {Case{&progress::graphics, "Loading ALL graphics for TOV\nPlease be patient...", 288},
                   Case{&progress::fatLoad, "LOADING CURRENT FAT\nINTO EXTENDED MEMORY", 248},
                   Case{&progress::fatMirror, "SCANNING CURRENT FAT FOR\nMIRROR AND SIZE INTEGRITY", 288},
                   Case{&progress::freeClusters, "SCANNING LOGICAL DRIVE\nFOR UNALLOCATED CLUSTERS", 288},
                   Case{&progress::lastCluster, "SCANNING LOGICAL DRIVE\nFOR LAST ALLOCATED CLUSTER", 288},
                   Case{&progress::shared, "TESTING THE\nSHARED WINDOW", 308}}) {
        EXPECT_STREQ(c.w->caption.text, c.caption);
        // For the bar widget this field holds the width at 100 %. Both edges are drawn, so a width
        // of 288 needs a trough whose x2 - x1 is 290.
        EXPECT_EQ(c.w->bar.secondFontOrBarWidth, uint32_t(c.barWidth));
        // The full bar ends one pixel inside the trough.
        const Widget trough = ResolveWidget(&c.w->trough);
        const Widget bar = ResolveWidget(&c.w->bar);
        EXPECT_EQ(bar.x1, trough.x1 + 1);
        EXPECT_EQ(bar.x1 + c.barWidth, trough.x2 - 1);
        EXPECT_EQ(bar.y1, trough.y1 + 1);
        EXPECT_EQ(bar.y2, trough.y2 - 1);
    }
}

TEST_F(ProgressTest, NullWindowsDoNothingAndAFailedSaveIsReported) {
    EXPECT_EQ(OpenProgress(nullptr), 0);
    // 1 of 2 would be 50 %, so the 0 expected below shows that a null window leaves the remembered
    // percentage alone too.
    UpdateProgress(nullptr, 1, 2);
    EXPECT_EQ(CloseProgress(nullptr), 0);
    EXPECT_EQ(LastProgressPercent(), 0);

    MessageRecorder messages;
    // With so little memory left the area under the window cannot be saved, and opening has to
    // give up before it draws. An untouched screen makes Changed return its empty default box.
    LeaveLowMemory(100);
    EXPECT_EQ(OpenProgress(&progress::shared), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{23});
    EXPECT_EQ(host::MouseShowCounter(), -1);
    EXPECT_EQ(Changed(), Box{}) << "nothing is drawn";
}

}  // namespace
