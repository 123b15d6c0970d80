// The fatal error report on a headless screen: its box, its three lines,
// that only a key closes it, and the screen given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/fatal_error.h"
#include "platform/host_png.h"
#include "platform/host_trace.h"
#include "support/message_recorder.h"
#include "support/scratch.h"
#include "ui/screen_fixture.h"

namespace fs = std::filesystem;

namespace {

class FatalErrorTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = ScratchFolder("fatal-error", fs::path(TOV_BINARY_DIR) / "fatal-error-shots");
        host::SetShotsDir(dir.string());
    }
    void TearDown() override {
        host::CloseTrace();
        host::SetShotsDir(".");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        HeadlessScreen::TearDown();
    }
    static void Script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(host::LoadScriptText(text, error)) << error;
    }
    // The pixel of a shot, as a colour index of the program's table.
    static int ShotColor(const std::vector<uint8_t>& rgb, int x, int y) {
        const uint8_t* p = rgb.data() + (y * 640 + x) * 3;
        for (int i = 0; i < 16; ++i) {
            uint8_t c[3];
            host::ShownColor(i, c);
            if (c[0] == p[0] && c[1] == p[1] && c[2] == p[2]) return i;
        }
        return -1;
    }
    fs::path dir;
};

TEST_F(FatalErrorTest, ImageHeaderReportShowsThreeCentredLinesAndOnlyAKeyClosesIt) {
    for (int y = 0; y < 480; y += 5) DrawLine(0, int16_t(y), 639, int16_t(479 - y), y % 16);
    ShowPointer();  // as the main screen leaves it
    const std::vector<int> before = Screen();
    const std::string tracePath = (dir / "trace.txt").string();
    std::string error;
    ASSERT_TRUE(host::OpenTrace(tracePath, error)) << error;
    fs::remove(dir / "fatal-error-26.png");
    // A click first, then the shot while the box still waits, then the key.
    Script("click 320 200\nclick 600 400\nshot fatal-error-26.png\nkey Enter\n");
    ReportFatalError("LoadAllGraphics", 2, "Could not read %s header for ID %d.",
                     {ArgStr("BRAMBLE.GRP"), ArgInt(26)});
    EXPECT_EQ(Screen(), before) << "the screen under the box and its shadow is back";
    host::CloseTrace();
    std::ifstream in(tracePath);
    std::stringstream trace;
    trace << in.rdbuf();
    EXPECT_EQ(trace.str(), "fatal 2 LoadAllGraphics Could not read BRAMBLE.GRP header for ID 26.\n");

    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    ASSERT_TRUE(host::ReadPng((dir / "fatal-error-26.png").string(), shot, w, h, error)) << error;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // The box spans x 137..503 (width 366) and y 175..250; its shadow three more.
    EXPECT_EQ(ShotColor(shot, 137, 175), kLightCyan);
    EXPECT_EQ(ShotColor(shot, 503, 250), kBlue);
    EXPECT_EQ(ShotColor(shot, 141, 210), kBrightBlue);
    // The pointer is drawn over the shot where the last click left it.
    EXPECT_EQ(ShotColor(shot, 600, 400), kBlack);
    const uint8_t* white = shot.data() + (402 * 640 + 601) * 3;
    EXPECT_EQ((std::vector<int>{white[0], white[1], white[2]}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(ShotColor(shot, 505, 252), kBlack);
    EXPECT_EQ(ShotColor(shot, 506, 253), kBlack);
    EXPECT_NE(ShotColor(shot, 136, 200), kLightCyan);
    // Three lines of black text, each centred on the box's middle column 320.
    const char* lines[] = {"ERROR -->> 2", "FUNCTION ID LoadAllGraphics", "Could not read BRAMBLE.GRP header for ID 26."};
    const int baselines[] = {196, 210, 224};
    for (int i = 0; i < 3; ++i) {
        int left = 640, right = -1;
        for (int y = baselines[i] - 10; y <= baselines[i] + 1; ++y)
            for (int x = 137; x <= 503; ++x)
                if (ShotColor(shot, x, y) == kBlack) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const int chars = int(std::string(lines[i]).size());
        const int pen = 137 + (366 - chars * 8) / 2;
        EXPECT_GE(left, pen) << lines[i];
        EXPECT_LT(left, pen + 8) << lines[i];
        EXPECT_LT(right, pen + chars * 8) << lines[i];
        EXPECT_GE(right, pen + chars * 8 - 8) << lines[i];
    }
    int below = 0;
    for (int y = 226; y < 244; ++y)
        for (int x = 143; x <= 497; ++x) below += ShotColor(shot, x, y) == kBlack;
    EXPECT_EQ(below, 0) << "no fourth line";
}

TEST_F(FatalErrorTest, PlaceholdersOtherThanNumbersAndStringsPrintNothing) {
    const std::string tracePath = (dir / "trace2.txt").string();
    std::string error;
    ASSERT_TRUE(host::OpenTrace(tracePath, error)) << error;
    host::InjectKey(0x011B);
    ReportFatalError("LoadMessageBase", 12, "%u%x50%% of %s, %d", {ArgStr("XMS"), ArgInt(-3)});
    host::CloseTrace();
    std::ifstream in(tracePath);
    std::stringstream trace;
    trace << in.rdbuf();
    EXPECT_EQ(trace.str(), "fatal 12 LoadMessageBase 50 of XMS, -3\n");
}

TEST_F(FatalErrorTest, NoRoomForTheSaveAreaShowsMessage22AndEnds) {
    EXPECT_EXIT(
        {
            MessageRecorder messages;
            SetMessageObserver([](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg> args) {
                std::fprintf(stderr, "message %d %s\n", n, args.size() == 1 && args[0].s ? args[0].s : "?");
                return int16_t(0);
            });
            LeaveLowMemory(1000);  // the two text buffers fit, the save area does not
            ReportFatalError("LoadAllGraphics", 1, "Could not open %s.", {ArgStr("BRAMBLE.GRP")});
        },
        testing::ExitedWithCode(2),
        "message 23 .*message 22 OUT OF LOW MEMORY.*tov: LoadAllGraphics: Could not open BRAMBLE.GRP.; no memory");
}

}  // namespace
