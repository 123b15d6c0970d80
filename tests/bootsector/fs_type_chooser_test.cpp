// The type chooser: its keys and clicks, the mark on the current choice,
// the drive letter, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "platform/host_video.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

constexpr uint16_t KeyRight = 0x4D00, KeyA = 0x1E61;

// One event of a run: a key or button code, with the pointer position for
// a left click.
struct Event {
    uint16_t code;
    int16_t x = 0, y = 0;
};

class ChooserTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        ASSERT_NE(host::DisplayCombinationCode(), 0);
        SetVideoMode(0x12);
        gApp->mousePresent = -1;  // clicks come from the queue; the position is set per click
    }
    void TearDown() override {
        SetVideoMode(3);
        AppFixture::TearDown();
    }
    // Queues the events; a left click moves the pointer first, which only a
    // single click per run can do, as the queue holds no positions.
    uint16_t Run(const std::vector<Event>& events, char letter = 'C') {
        for (const Event& e : events) {
            EXPECT_EQ(PushEvent(gApp, e.code), 0);
            if (e.code == EventLeftButton) gApp->mouseX = e.x, gApp->mouseY = e.y;
        }
        return ChooseFileSystemType(letter);
    }
    // Black pixels in a rectangle, edges included.
    static int BlackPixels(int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += GetPixel(int16_t(x), int16_t(y)) == kBlack;
        return n;
    }
    // Where the mark of each box is drawn.
    static int MarkPixels(int box) { return BlackPixels(472, 221 + 20 * box, 484, 233 + 20 * box); }

    MessageRecorder messages;
};

TEST_F(ChooserTest, KeysAndClicksChooseTheType) {
    const struct {
        const char* name;
        std::vector<Event> events;
        uint16_t expected;
    } cases[] = {
        {"Enter at once", {{KeyEnter}}, FsWin95},
        {"Esc at once", {{KeyEsc}}, FsWin95},
        {"right button at once", {{EventRightButton}}, FsWin95},
        {"Up", {{KeyUp}, {KeyEnter}}, FsStdDos},
        {"Up from STD DOS wraps", {{KeyUp}, {KeyUp}, {KeyEnter}}, FsFat32},
        {"Down", {{KeyDown}, {KeyEsc}}, FsFat32},
        {"Down from FAT 32 wraps", {{KeyDown}, {KeyDown}, {EventRightButton}}, FsStdDos},
        {"round trip", {{KeyDown}, {KeyDown}, {KeyDown}, {KeyEnter}}, FsWin95},
        {"other keys ignored", {{KeyA}, {KeyRight}, {0}, {KeyEnter}}, FsWin95},
        {"click on FAT 32", {{KeyUp}, {EventLeftButton, 470, 265}, {KeyEnter}}, FsFat32},
        {"click on a box edge", {{EventLeftButton, 465, 220}, {KeyEsc}}, FsStdDos},
        {"click beside the boxes", {{KeyDown}, {EventLeftButton, 464, 220}, {KeyEnter}}, FsFat32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.events), c.expected) << c.name;
        EXPECT_EQ(PopEvent(gApp), -1) << c.name << ": events left over";
    }
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(ChooserTest, ScreenUnderTheWindowIsRestored) {
    ClearScreen(kBlue);
    FillRect(200, 200, 300, 250, kYellow);
    Run({{KeyUp}, {KeyEnter}});
    for (int y = 135; y <= 295; y += 5)
        for (int x = 125; x <= 495; x += 5) {
            const bool yellow = x >= 200 && x <= 300 && y >= 200 && y <= 250;
            ASSERT_EQ(GetPixel(int16_t(x), int16_t(y)), yellow ? kYellow : kBlue) << x << "," << y;
        }
}

// Without memory to save the screen the window still works and stays
// drawn, which shows where the mark ended and which letter was drawn.
TEST_F(ChooserTest, MarkFollowsTheChoiceAndTheLetterIsShown) {
    const struct {
        std::vector<Event> events;
        int markedBox;
    } cases[] = {
        {{{KeyEnter}}, 1},
        {{{KeyUp}, {KeyEnter}}, 0},
        {{{KeyUp}, {KeyUp}, {KeyEnter}}, 2},
        {{{KeyDown}, {KeyDown}, {KeyEnter}}, 0},
        {{{EventLeftButton, 480, 270}, {KeyEnter}}, 2},
    };
    LeaveLowMemory(4096);
    int letterC = -1;
    for (const auto& c : cases) {
        ClearScreen(kBlue);
        Run(c.events, 'C');
        EXPECT_EQ(GetPixel(131, 141), kWhite) << "the window is drawn";
        for (int box = 0; box < 3; ++box) {
            if (box == c.markedBox) EXPECT_GT(MarkPixels(box), 0) << box;
            else EXPECT_EQ(MarkPixels(box), 0) << box;
        }
        const int letter = BlackPixels(465, 175, 475, 187);
        EXPECT_GT(letter, 0);
        if (letterC >= 0) EXPECT_EQ(letter, letterC);
        letterC = letter;
    }
    ClearScreen(kBlue);
    Run({{KeyEnter}}, 'I');
    EXPECT_NE(BlackPixels(465, 175, 475, 187), letterC) << "another letter draws differently";
    ASSERT_FALSE(messages.calls.empty());
    EXPECT_EQ(messages.calls.front().number, 23);
}

}  // namespace
