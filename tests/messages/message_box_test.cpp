// The message box on a headless screen: geometry, expansion as drawn,
// answers, kept boxes, the trace and the fallbacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_test_support.h"
#include "platform/host_png.h"
#include "platform/host_trace.h"
#include "support/scratch.h"
#include "ui/text.h"

namespace fs = std::filesystem;

namespace {

// A button pressed at (x, y) for one poll, then released.
void InjectClick(int buttons, int x, int y) {
    host::InjectMouse(buttons, x, y);
    host::InjectMouse(0, x, y);
}

// The left button held on (x, y) before the box opens and for two more
// polls, released, then a click at (cx, cy).
void InjectHeldThenClick(int x, int y, int cx, int cy) {
    host::InjectMouse(1, x, y);
    host::WaitForInput();  // the held state is current now
    host::InjectMouse(1, x, y);
    host::InjectMouse(1, x, y);
    host::InjectMouse(0, x, y);
    InjectClick(1, cx, cy);
}

class MessageBoxTest : public ScreenFixture {
protected:
    void TearDown() override {
        host::CloseTrace();
        if (!tracePath.empty()) fs::remove(tracePath);
        ScreenFixture::TearDown();
    }
    // Ink (colour 0) pixels inside a rectangle, edges included.
    static int Ink(int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += GetPixel(int16_t(x), int16_t(y)) == kBlack;
        return n;
    }
    // Leftmost ink column in rows y1..y2, or -1.
    static int FirstInkColumn(int y1, int y2) {
        for (int x = 0; x < 640; ++x)
            for (int y = y1; y <= y2; ++y)
                if (GetPixel(int16_t(x), int16_t(y)) == kBlack) return x;
        return -1;
    }
    std::string Trace() {
        host::CloseTrace();
        std::ifstream in(tracePath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void StartTrace() {
        // One file per test and process: ctest runs the tests side by side.
        tracePath = ScratchFile("test-message-box-trace", ".txt", TOV_BINARY_DIR).string();
        std::string error;
        ASSERT_TRUE(host::OpenTrace(tracePath, error)) << error;
    }
    std::string tracePath;
};

TEST_F(MessageBoxTest, TwoLineBoxIsCentredAndStopsAtTheEmptyLine) {
    InstallTexts({{42, "A\nBB\n\nC"}});
    const std::vector<int> before = Screen();
    EXPECT_EQ(ProcessGeneralMessages(42, MsgKeep, nullptr), 0);
    EXPECT_EQ(gApp->keptBoxX, 305);
    EXPECT_EQ(gApp->keptBoxY, 218);
    ASSERT_NE(gApp->keptBoxSave, nullptr);
    // Frame corners of (305,218)-(335,262), interior grey, shadow black.
    EXPECT_EQ(GetPixel(305, 218), kWhite);
    EXPECT_EQ(GetPixel(335, 262), kDarkGrey);
    EXPECT_EQ(GetPixel(320, 240), kLightGrey);
    EXPECT_EQ(GetPixel(338, 265), kBlack);
    EXPECT_EQ(GetPixel(339, 266), 3);
    EXPECT_EQ(GetPixel(304, 240), 3);
    // Two lines of text, centred: "A" at x 316, "BB" at x 312; no third line.
    EXPECT_EQ(FirstInkColumn(229, 240) / 8, 316 / 8);
    EXPECT_GE(FirstInkColumn(243, 254), 312);
    EXPECT_LT(FirstInkColumn(243, 254), 320);
    EXPECT_EQ(Ink(306, 255, 334, 257), 0);
    // Restoring the kept area gives back the screen under box and shadow.
    RestoreScreenArea(gApp->keptBoxX, gApp->keptBoxY, gApp->keptBoxSave);
    gApp->keptBoxSave = nullptr;
    EXPECT_EQ(Screen(), before);
}

TEST_F(MessageBoxTest, LeftLinesStartTenPixelsIn) {
    InstallTexts({{42, "wide line of text\nI"}});
    ProcessGeneralMessages(42, MsgKeep | MsgLeft, nullptr);
    const int x1 = gApp->keptBoxX;
    const int y1 = gApp->keptBoxY;
    // "I" of the second line starts in the first cell after x1 + 10.
    int first = FirstInkColumn(y1 + 35 - 10, y1 + 35 - 1);
    EXPECT_GE(first, x1 + 10);
    EXPECT_LT(first, x1 + 18);
}

TEST_F(MessageBoxTest, ArgumentsAreExpandedIntoTheBox) {
    // %ld takes a 32-bit value; %l with any other letter prints it the same.
    InstallTexts({{36, "%s %ld %lx %l?"}, {42, "100%"}});
    host::InjectKey(KeyEnter);
    StartTrace();
    EXPECT_EQ(ProcessGeneralMessages(36, MsgWait, nullptr,
                                     {ArgStr("TO XMS"), ArgLong(70000), ArgLong(70000), ArgLong(-1)}),
              0);
    ProcessGeneralMessages(42, MsgKeep, nullptr);
    // "100" is three characters: the box is 3 * 8 + 14 wide.
    EXPECT_EQ(gApp->keptBoxX, (640 - 38) / 2);
    std::string trace = Trace();
    EXPECT_NE(trace.find("msg 36 wait - TO XMS 70000 70000 -1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("msg 42 keep - 100\n"), std::string::npos) << trace;
}

TEST_F(MessageBoxTest, OnlyYOrALeftClickOnTheSpotAnswersYes) {
    InstallTexts({{0, "Leave?\nNo   Yes"}});
    struct Case {
        const char* what;
        std::function<void()> input;
        int16_t result;
    };
    const std::vector<Case> cases = {
        {"y", [] { host::InjectKey(0x1579); }, 0},
        {"Y", [] { host::InjectKey(0x1559); }, 0},
        {"Enter", [] { host::InjectKey(KeyEnter); }, -1},
        {"n", [] { host::InjectKey(0x316E); }, -1},
        {"F1", [] { host::InjectKey(0x3B00); }, -1},
        {"Esc", [] { host::InjectKey(KeyEsc); }, -1},
        {"right button", [] { InjectClick(2, 340, 250); }, -1},
        {"click in the spot", [] { InjectClick(1, 340, 250); }, 0},
        {"click on the spot's corner", [] { InjectClick(1, 357, 254); }, 0},
        {"click beside the spot", [] { InjectClick(1, 358, 250); }, -1},
    };
    for (const Case& c : cases) {
        const std::vector<int> before = Screen();
        c.input();
        EXPECT_EQ(ProcessGeneralMessages(0, MsgAsk, YesSpotList(0)), c.result) << c.what;
        EXPECT_EQ(Screen(), before) << c.what << ": the box is removed";
        host::ResetInput();
    }
}

// While a question waits, its keys show on the answer line: N and Y are
// underlined, and "No" (what Enter, Esc and the other keys answer) stands in
// a frame. Seen in a shot the script takes at the wait.
TEST_F(MessageBoxTest, AQuestionShowsItsKeysAndItsDefault) {
    InstallTexts({{0, "Leave?\nNo   Yes"}});
    const fs::path dir = ScratchFolder("question-keys");
    host::SetShotsDir(dir.string());
    std::string error;
    ASSERT_TRUE(host::LoadScriptText("shot box.png\nkey Enter\n", error)) << error;
    EXPECT_EQ(ProcessGeneralMessages(0, MsgAsk, YesSpotList(0)), -1) << "Enter answers No";
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(host::ReadPng((dir / "box.png").string(), rgb, w, h, error)) << error;
    ASSERT_EQ(w, 640);
    auto black = [&](int x, int y) {
        const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
        return rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 0;
    };
    // The box is 78 x 44 at (281, 218); the answer line has its baseline at
    // 253 and starts at 288: "No" at 288, "Yes" at 328.
    for (int x = 288; x <= 294; ++x) {
        EXPECT_TRUE(black(x, 254)) << "N underlined at " << x;
        EXPECT_TRUE(black(x + 40, 254)) << "Y underlined at " << x + 40;
    }
    EXPECT_FALSE(black(295, 254)) << "only the first letter of No";
    EXPECT_FALSE(black(335, 254)) << "only the first letter of Yes";
    for (int x = 285; x <= 305; ++x) {
        EXPECT_TRUE(black(x, 241)) << "frame top at " << x;
        EXPECT_TRUE(black(x, 256)) << "frame bottom at " << x;
    }
    for (int y = 241; y <= 256; ++y) {
        EXPECT_TRUE(black(285, y)) << "frame left at " << y;
        EXPECT_TRUE(black(305, y)) << "frame right at " << y;
    }
    for (int x = 320; x <= 350; ++x) EXPECT_FALSE(black(x, 241)) << "no frame around Yes, at " << x;
    host::SetShotsDir(".");
    fs::remove_all(dir);
}

TEST_F(MessageBoxTest, AButtonHeldWhenTheBoxOpensIsIgnored) {
    InstallTexts({{0, "Leave?\nNo   Yes"}});
    // Held on the yes spot as the box opens: only the later click beside
    // the spot counts.
    InjectHeldThenClick(340, 250, 358, 250);
    EXPECT_EQ(ProcessGeneralMessages(0, MsgAsk, YesSpotList(0)), -1);
    // And the other way round: held beside it, then a click on it.
    InjectHeldThenClick(358, 250, 340, 250);
    EXPECT_EQ(ProcessGeneralMessages(0, MsgAsk, YesSpotList(0)), 0);
}

TEST_F(MessageBoxTest, EmptyTextAfterAFailedCopy) {
    InstallTexts({{36, "%s %ld %ld %ld"}});
    gApp->messageIndex[42 * kMessageIndexRecord + kMiOffset + 2] = 0x7F;  // far past the block
    host::InjectKey(KeyEnter);  // closes the copy's own box (36)
    ProcessGeneralMessages(42, MsgKeep, nullptr);
    // An empty box: 14 wide and 16 high, centred.
    EXPECT_EQ(gApp->keptBoxX, 313);
    EXPECT_EQ(gApp->keptBoxY, 232);
}

TEST_F(MessageBoxTest, TraceNamesKindAnswerAndText) {
    InstallTexts({{20, "%s done\non %c:"}, {0, "Leave?\nNo   Yes"}});
    StartTrace();
    host::InjectKey(KeyEnter);
    ProcessGeneralMessages(20, MsgWait, nullptr, {ArgStr("STEP 1"), ArgChar('C')});
    host::InjectKey(0x1559);
    ProcessGeneralMessages(0, MsgAsk, YesSpotList(0));
    std::string trace = Trace();
    EXPECT_NE(trace.find("msg 20 wait - STEP 1 done\\non C:\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("msg 0 ask yes Leave?\\nNo   Yes\n"), std::string::npos) << trace;
}

TEST_F(MessageBoxTest, TextPlaceholderThatDoesNotFitIsNotRead) {
    // A base whose text 10 wants a string where callers pass a number.
    InstallTexts({{10, "[%s]"}});
    std::vector<std::string> lines;
    MismatchReporter previous = SetMessageMismatchReporter([&](const std::string& l) { lines.push_back(l); });
    StartTrace();
    ProcessGeneralMessages(10, MsgKeep, nullptr, {ArgInt(1)});
    SetMessageMismatchReporter(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("message 10: placeholder 1 (%s) was given a Int16"), std::string::npos) << lines[0];
    EXPECT_NE(Trace().find("msg 10 keep - []"), std::string::npos);
}

TEST_F(MessageBoxTest, BeforeTheBaseIsLoadedAMessageIsOneLineOfText) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessGeneralMessages(12, MsgAsk, YesSpotList(12), {ArgStr("A:\\QUILLET.NRM")}), -1);
    EXPECT_EQ(ProcessGeneralMessages(33, MsgWait, nullptr, {ArgLong(70000), ArgStr("TO XMS"), ArgInt(3)}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message 12 A:\\QUILLET.NRM\nMessage 33 70000 TO XMS 3\n");
}

TEST_F(MessageBoxTest, NoMemoryForTheBoxEndsInTextMode) {
    InstallTexts({});
    EXPECT_EXIT(
        {
            LeaveLowMemory(16);
            ProcessGeneralMessages(9, MsgWait, nullptr);
        },
        testing::ExitedWithCode(2), "tov: out of conventional memory");
}

}  // namespace
