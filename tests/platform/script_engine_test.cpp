// The event script: its language, the keys it names, and how its commands
// drive the keyboard and mouse at the program's waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_input.h"
#include "platform/host_keys.h"
#include "platform/host_png.h"
#include "platform/host_script.h"
#include "platform/host_video.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Follows the event script from text to effect: key names become BIOS key codes, script text
// becomes a list of commands, and the commands then act on the keyboard, mouse and screenshots.
// Loading a script does nothing by itself. Each WaitForInput runs it forward through any shots to
// the next input, which the test then takes with ReadKey or MousePoll. When a wait finds no
// command left, the process ends with status 3, so a script must hold an input for each wait.
TEST(ScriptKeys, NamesCharactersAndRawCodes) {
    struct Case {
        const char* text;
        uint16_t code;
    };
    // The high byte is the scan code and the low byte the character: s is 0x1F73 and S is 0x1F53,
    // the same key with another character. Cursor and function keys have 0 as their character.
    // Case matters for single letters but not for names such as Esc.
    for (Case c : {Case{"s", 0x1F73},      Case{"S", 0x1F53},      Case{"y", 0x1579},       Case{"Y", 0x1559},
                   Case{"1", 0x0231},      Case{"5", 0x0635},      Case{"0", 0x0B30},       Case{"!", 0x0221},
                   Case{"e", 0x1265},      Case{"l", 0x266C},      Case{"g", 0x2267},       Case{"r", 0x1372},
                   Case{"Esc", 0x011B},    Case{"esc", 0x011B},    Case{"Enter", 0x1C0D},   Case{"Up", 0x4800},
                   Case{"Down", 0x5000},   Case{"Left", 0x4B00},   Case{"Right", 0x4D00},   Case{"F1", 0x3B00},
                   Case{"F10", 0x4400},    Case{"Space", 0x3920},  Case{"Tab", 0x0F09},     Case{"Backspace", 0x0E08},
                   Case{"0x1F73", 0x1F73}, Case{"0x3b00", 0x3B00}, Case{"0x0", 0x0000}}) {
        // Starts at a value no case expects, so the 0x0 case passes only if ParseKey really stores
        // a zero.
        uint16_t code = 0xBEEF;
        EXPECT_TRUE(host::ParseKey(c.text, code)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    // Among these, 0x12345 has more than four hex digits, 0x-1 carries a sign, and ss is neither a
    // single character nor a known name.
    for (const char* bad : {"", "Foo", "F11", "0x", "0x12345", "0xZZ", "0x-1", "ss"}) {
        uint16_t code = 0;
        EXPECT_FALSE(host::ParseKey(bad, code)) << bad;
    }
    EXPECT_EQ(host::BiosCodeForKey('2', true), 0x0340);  // Shift+2 types '@'
    EXPECT_EQ(host::BiosCodeForKey('a', true), 0x1E41);
}

TEST(ScriptLanguage, CommandsCommentsAndBlankLines) {
    std::vector<host::ScriptCommand> cmds;
    std::string error;
    ASSERT_TRUE(host::ParseScript("# a demo\n\nkey s   # start\nclick 639 479\nrclick\nrclick 1 2\n"
                                  "press 10 20 5\nrelease\nshot main.png\n",
                                  cmds, error))
        << error;
    ASSERT_EQ(cmds.size(), 7u);
    using K = host::ScriptCommand::Kind;
    EXPECT_EQ(cmds[0].kind, K::Key);
    EXPECT_EQ(cmds[0].key, 0x1F73);
    EXPECT_EQ(cmds[0].line, 3);
    EXPECT_EQ(cmds[1].kind, K::Click);
    // Buttons are a bit mask: click gives 1 and rclick gives 2. For press the mask is the last
    // argument, so 10 20 5 means buttons 1 and 4 at (10, 20).
    EXPECT_EQ((std::vector<int>{cmds[1].buttons, cmds[1].x, cmds[1].y}), (std::vector<int>{1, 639, 479}));
    EXPECT_EQ(cmds[2].buttons, 2);
    // Without coordinates the command is marked as not moving the pointer, so its x and y say
    // nothing about a position.
    EXPECT_FALSE(cmds[2].moves);
    EXPECT_TRUE(cmds[3].moves);
    EXPECT_EQ((std::vector<int>{cmds[4].buttons, cmds[4].x, cmds[4].y}), (std::vector<int>{5, 10, 20}));
    EXPECT_EQ(cmds[5].kind, K::Release);
    EXPECT_EQ(cmds[6].file, "main.png");
}

TEST(ScriptLanguage, MistakesNameTheLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The positions are limited to the 640 by 480 screen. A shot name may hold neither a folder
    // nor two dots in a row, even inside a name such as a..png, so that shots stay in the shots
    // folder.
    for (Case c : {Case{"jump 1 2", "line 1: unknown command 'jump'"},
                   Case{"key s\nkey Foo", "line 2: unknown key 'Foo'"},
                   Case{"key", "line 1: key takes one key name"},
                   Case{"click 640 10", "line 1: X must be 0 to 639, not '640'"},
                   Case{"click 10 -1", "line 1: Y must be 0 to 479, not '-1'"},
                   Case{"click 10", "line 1: click takes X Y"},
                   Case{"press 1 1 8", "line 1: BUTTONS must be 0 to 7"},
                   Case{"release now", "line 1: release takes nothing"},
                   Case{"shot ../up.png", "line 1: shot file '../up.png' must be a plain name"},
                   Case{"shot sub/a.png", "line 1: shot file 'sub/a.png' must be a plain name"},
                   Case{"shot a..png", "must be a plain name"},
                   Case{"shot a.bmp", "line 1: shot file 'a.bmp' must end in .png"}}) {
        std::vector<host::ScriptCommand> cmds;
        std::string error;
        EXPECT_FALSE(host::ParseScript(c.script, cmds, error)) << c.script;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " gave: " << error;
    }
}

// Gives each test a headless display in mode 0x12, a reset mouse and its own shots folder. The
// input state is shared by the process, so it is reset before and after; the test without a script
// depends on none being left over.
class ScriptRun : public testing::Test {
protected:
    void SetUp() override {
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        host::SetNoMouse(false);
        host::ResetInput();
        host::SetVideoMode(0x12);
        int buttons = 0;
        host::MouseReset(buttons);
        // One folder per test: the tests of a run may go on side by side.
        shots = ScratchFolder("shots", fs::path(TOV_BINARY_DIR) / "script-shots");
        host::SetShotsDir(shots.string());
    }
    void TearDown() override {
        host::ResetInput();
        host::SetShotsDir(".");
        // With an error code the removal reports a failure instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(shots, ignored);
    }
    // A failed ASSERT here returns from Load only, and the calling test goes on.
    void Load(const std::string& text) {
        std::string error;
        ASSERT_TRUE(host::LoadScriptText(text, error)) << error;
    }
    fs::path shots;
};

TEST_F(ScriptRun, CommandsRunAtWaitsOneInputAtATime) {
    Load("key s\nclick 10 20\nshot frame.png\nkey Enter\npress 5 6 3\nrelease\n");
    EXPECT_FALSE(host::KeyWaiting()) << "nothing happens before the program waits";
    host::WaitForInput();
    ASSERT_TRUE(host::KeyWaiting());
    EXPECT_EQ(host::ReadKey(), 0x1F73);

    host::WaitForInput();  // the click: held for exactly one poll
    int b = 0, x = 0, y = 0;
    host::MousePoll(b, x, y);
    EXPECT_EQ((std::vector<int>{b, x, y}), (std::vector<int>{1, 10, 20}));
    host::MousePoll(b, x, y);
    EXPECT_EQ(b, 0);
    // The polls have used up the click, but the script moves on only at a wait, so the shot is
    // still to come.
    EXPECT_FALSE(fs::exists(shots / "frame.png"));

    host::WaitForInput();  // the shot, then the key
    EXPECT_TRUE(fs::exists(shots / "frame.png"));
    EXPECT_EQ(host::ReadKey(), 0x1C0D);

    host::WaitForInput();
    // Unlike a click, a press survives repeated polls; only the release run at the next wait ends
    // it.
    for (int i = 0; i < 2; ++i) {
        host::MousePoll(b, x, y);
        EXPECT_EQ((std::vector<int>{b, x, y}), (std::vector<int>{3, 5, 6})) << "held until released";
    }
    host::WaitForInput();
    host::MousePoll(b, x, y);
    EXPECT_EQ(b, 0);
}

TEST_F(ScriptRun, AClickThatWasNotPolledIsOverAtTheNextWait) {
    Load("click 1 1\nkey Esc\n");
    host::WaitForInput();
    // This wait drops the click nobody polled and brings the key, so the poll below sees no
    // button.
    host::WaitForInput();  // a program reading only keys waits again
    int b = 0, x = 0, y = 0;
    host::MousePoll(b, x, y);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(host::ReadKey(), 0x011B);
}

TEST_F(ScriptRun, ShotsAreFramesOfTheScreen) {
    // Plane 2 holds the bit worth 4 of each pixel's colour. The other planes are zero after the
    // mode set, so the whole screen is colour 4.
    std::fill(host::Plane(2), host::Plane(2) + host::kPlaneSize, 0xFF);  // colour 4 everywhere
    const uint8_t red[3] = {63, 0, 0};
    // Each colour points to the colour register of the same number, so colour 4 shows register 4.
    const uint8_t palette[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    host::SetPaletteRegisters(palette);
    host::SetColorRegisters(4, 1, red);
    // A shot is not an input, so the wait needs the key after it; otherwise the script would run
    // out and end the process.
    Load("shot red.png\nkey Enter\n");
    host::WaitForInput();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(host::ReadPng((shots / "red.png").string(), rgb, w, h, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    std::vector<uint8_t> frame;
    host::ComposeFrame(frame);
    EXPECT_EQ(rgb, frame);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 0, 0}));
}

TEST_F(ScriptRun, TheTextModeKeyReadTakesOnlyAKeyThatIsNext) {
    Load("shot before.png\nkey y\nclick 3 3\nkey n\n");
    uint16_t code = 0;
    EXPECT_TRUE(host::TakeScriptKey(code));
    EXPECT_EQ(code, 0x1579);
    EXPECT_TRUE(fs::exists(shots / "before.png")) << "shots before the key are written";
    EXPECT_FALSE(host::TakeScriptKey(code)) << "a click is not a key";
    // The refused click was left in the script. The first wait delivers it and the second delivers
    // the key n.
    host::WaitForInput();
    host::WaitForInput();
    EXPECT_EQ(host::ReadKey(), 0x316E);
}

TEST_F(ScriptRun, AScriptThatRunsOutEndsTheProcessWithStatus3) {
    // The block runs in a child process, so its exit does not end the test run. The first wait
    // gets the key, and the second finds nothing left.
    EXPECT_EXIT(
        {
            Load("key s\n");
            host::WaitForInput();
            host::ReadKey();
            host::WaitForInput();
        },
        testing::ExitedWithCode(3), "script has run out");
}

TEST_F(ScriptRun, HeadlessWithoutAScriptEndsAtItsFirstWait) {
    EXPECT_EXIT(host::WaitForInput(), testing::ExitedWithCode(3), "--script");
}

}  // namespace
