// The STEP 1 dialog: keys and clicks run save, restore and close, a button
// shows its down picture while its action runs, the screen under the panel
// comes back; and the trace lines of the rescue file.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "memory/ext_arena.h"
#include "messages/message_base.h"
#include "platform/host_input.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue_fixture.h"
#include "support/dialog_screen.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

// High byte 1Fh is the scan code of the S key, low byte 53h is ASCII 'S', so this key differs from
// the lower-case one in its low byte alone.
constexpr uint16_t KeyUpperS = 0x1F53;

class RescueDialogTest : public RescueFixture {
protected:
    void SetUp() override {
        RescueFixture::SetUp();
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        ASSERT_NE(host::DisplayCombinationCode(), 0);
        // Mode 12h is 640 by 480 in 16 colours, the area the tests capture with ScreenPixels.
        SetVideoMode(0x12);
        SetPaletteRegisters();
        SetColorRegisters();
        gApp->mousePresent = -1;  // clicks come from the queue, one position per run
        previousData = host::DataDir();
        host::SetDataDir(TOV_DATA_DIR);
        ASSERT_EQ(LoadAllGraphics(gApp), 0);
        // Six sectors per FAT make twelve in the rescue file, the 12 in the size checked by the
        // real-box test.
        MakeDrive({FsStdDos, 6});
    }
    void TearDown() override {
        host::SetDataDir(previousData);
        SetVideoMode(3);
        RescueFixture::TearDown();
    }
    // The events must end with one that closes the dialog, since RescueDialog returns only then.
    // An event still queued afterwards means that the dialog closed too early.
    void Run(const std::vector<DialogEvent>& events) {
        QueueDialogEvents(events);
        RescueDialog(gApp);
        EXPECT_EQ(PopEvent(gApp), -1) << "events left over";
    }

    std::string previousData;
};

TEST_F(RescueDialogTest, KeysAndClicksRunTheirButtons) {
    const struct {
        const char* name;
        // Restoring needs a file on the floppy; without one the messages would not be 16 and 6.
        bool fileFirst;
        // The restore picture stands at (299, 250), so the click at (343, 292) lies 44 columns and
        // 42 rows into it. The click at (230, 293) is one row lower and must miss the save button,
        // whose top is also row 250.
        std::vector<DialogEvent> events;
        std::vector<int> messages;
    } cases[] = {
        {"Esc closes", false, {{KeyEsc}}, {}},
        {"right button closes", false, {{EventRightButton}}, {}},
        {"s saves", false, {{KeyS}, {KeyEsc}}, {15, 6}},
        {"l restores", true, {{KeyL}, {EventRightButton}}, {16, 6}},
        {"click on the save button's corner", false, {{EventLeftButton, 220, 250}, {KeyEsc}}, {15, 6}},
        {"click on the restore button's far corner", true, {{EventLeftButton, 343, 292}, {KeyEsc}}, {16, 6}},
        {"click on close", false, {{EventLeftButton, 400, 270}}, {}},
        {"click between the buttons", false, {{EventLeftButton, 265, 270}, {KeyEsc}}, {}},
        {"click below the buttons", false, {{EventLeftButton, 230, 293}, {KeyEsc}}, {}},
        {"upper-case S and other keys do nothing", false, {{KeyUpperS}, {Key1}, {KeyEsc}}, {}},
        {"Enter presses OK", false, {{KeyEnter}}, {}},
        {"o presses OK", false, {{KeyO}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would bring up the overwrite question, 12, ahead of 15.
        fs::remove(RescuePath());
        if (c.fileFirst) SaveRescueFile(gApp);
        // The preparing save records messages of its own, which must not count for the case.
        messages.calls.clear();
        Run(c.events);
        EXPECT_EQ(messages.Numbers(), c.messages);
    }
}

TEST_F(RescueDialogTest, PanelAndPressedButtonShowWhileTheActionRunsAndTheScreenComesBack) {
    ClearScreen(kBlue);
    // On a plain blue screen, pixels put back in the wrong place would go unnoticed; the yellow
    // area gives the background a shape.
    FillRect(300, 280, 460, 320, kYellow);
    const std::vector<int> before = ScreenPixels(0, 0, 640, 480);

    const auto [w, h] = PictureSize(15);
    std::vector<int> saveButton, restoreButton;
    int panelCorner = -1, panelFill = -1;
    // The pictures are taken from inside message 15, because the save is running at that moment.
    // Once RescueDialog has returned, the panel is gone.
    SetMessageObserver([&](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg>) -> int16_t {
        if (n == 15) {
            saveButton = ScreenPixels(220, 250, w, h);
            restoreButton = ScreenPixels(299, 250, PictureSize(18)[0], PictureSize(18)[1]);
            panelCorner = GetPixel(211, 191);
            panelFill = GetPixel(215, 240);
        }
        return 0;
    });
    Run({{KeyS}, {KeyEsc}});
    // The observer holds references to this test's locals, so it has to go before they do.
    SetMessageObserver({});
    EXPECT_EQ(ScreenPixels(0, 0, 640, 480), before) << "the screen under the panel is given back";

    EXPECT_EQ(panelCorner, kWhite) << "raised panel";
    EXPECT_EQ(panelFill, kLightGrey);
    // Still empty if message 15 did not come; the comparisons below would then say nothing about
    // the button.
    ASSERT_FALSE(saveButton.empty());
    const std::vector<int> down = DrawnAlone(15, 220, 250), up = DrawnAlone(14, 220, 250);
    ASSERT_NE(down, up) << "the pictures must tell the states apart";
    EXPECT_EQ(saveButton, down);
    // Only the button in use changes its picture: restore keeps picture 18 while save is down.
    EXPECT_EQ(restoreButton, DrawnAlone(18, 299, 250));
}

// With the real message boxes: the kept boxes come down before the closing
// notice, and a save, an overwrite and a restore leave the screen as found.
TEST_F(RescueDialogTest, RealBoxesLeaveNothingBehind) {
    ASSERT_EQ(LoadMessageBase(gApp), 0);
    SetMessageObserver({});
    const fs::path trace = dir / "boxes.txt";
    std::string error;
    ASSERT_TRUE(host::OpenTrace(trace.string(), error)) << error;
    host::ResetInput();
    ClearScreen(kBlue);
    const std::vector<int> before = ScreenPixels(0, 0, 640, 480);
    // s: notice 6; s again: question 12 (Y), notice 6; l: notice 6; Esc.
    for (uint16_t key : {KeyS, KeyEnter, KeyS, uint16_t(0x1559), KeyEnter, KeyL, KeyEnter, KeyEsc})
        host::InjectKey(key);
    // The whole run is queued beforehand because the call returns only when the dialog closes.
    // Enter also presses the dialog's OK, so an Enter meant for a notice that did not appear would
    // close the dialog and leave later keys waiting.
    RescueDialog(gApp);
    host::CloseTrace();
    EXPECT_FALSE(host::KeyWaiting()) << "every key was taken where it was meant";
    std::ifstream in(trace);
    std::vector<std::string> boxes;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("msg ", 0) == 0) {
            std::istringstream words(line);
            std::string msg, number, kind, answer;
            words >> msg >> number >> kind >> answer;
            // A line such as "msg 12 ask yes" becomes "12 ask yes"; the "open" lines are dropped.
            if (kind != "open") boxes.push_back(number + " " + kind + " " + answer);
        }
    EXPECT_EQ(boxes, (std::vector<std::string>{"15 keep -", "6 wait -", "12 ask yes", "15 keep -", "6 wait -",
                                                "16 keep -", "6 wait -"}));
    EXPECT_EQ(gApp->keptBoxSave, nullptr);
    EXPECT_EQ(ScreenPixels(0, 0, 640, 480), before);
    // Twelve FAT sectors, once: the second save replaced the first file instead of adding to it.
    EXPECT_EQ(RescueBytes().size(), kRfHeaderSize + 512u * 12 + kRxFixedSize);
    EXPECT_EQ(drive.FatStatus, StatusRestored | StatusRepairPending);
}

TEST_F(RescueDialogTest, RescueFileOperationsAreTraced) {
    const fs::path trace = dir / "trace.txt";
    std::string error;
    ASSERT_TRUE(host::OpenTrace(trace.string(), error)) << error;
    SaveRescueFile(gApp);                        // ok
    // The file was saved with 16 heads, so both restores that find it ask about the head count and
    // use up one answer each.
    drive.Physical.Heads = 255;
    messages.Answer({false});
    RestoreRescueFile(gApp);                     // declined: no line
    messages.Answer({true});
    RestoreRescueFile(gApp);                     // ok
    fs::remove(RescuePath());
    RestoreRescueFile(gApp);                     // no file
    host::SetFloppyDir((dir / "missing").string());
    SaveRescueFile(gApp);                        // no floppy
    host::CloseTrace();

    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rescue ", 0) == 0) lines.push_back(line);
    // Five calls give four lines, as the declined restore writes none.
    EXPECT_EQ(lines, (std::vector<std::string>{"rescue save ok", "rescue restore ok", "rescue restore fail",
                                                "rescue save fail"}));
}

}  // namespace
