// Held-back running numbers: whatever is drawn or looked at in between, the
// screen is the one that drawing every number at once gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "ui/progress.h"
#include "ui/running_number.h"
#include "ui/text.h"

namespace {

// The tests draw the same numbers in two ways, at once with DrawTextField and through
// DrawRunningNumber, and require equal pictures. A scenario is a list of closures that run in
// order on a cleared screen, once for each way. Reading pixels back counts as a look at the
// screen, so the moment of reading is varied as well. The last test checks the same promise for a
// composed frame.
class RunningNumberTest : public HeadlessScreen {};

// Steps of a scan: a number in one of two fields, other drawing, or a look
// at the screen. `held` says whether numbers go through DrawRunningNumber.
using Step = std::function<void(bool held)>;

Step Number(int16_t y, int16_t width, int32_t value) {
    // The values are captured by copy because the step runs long after Number has returned.
    return [=](bool held) {
        if (held)
            DrawRunningNumber(399, y, StandardFont(), kBlack, width, value);
        else
            DrawTextField(399, y, StandardFont(), kBlack, width, FieldFixedWidth, "%ld", {ArgLong(value)});
    };
}

Step Draw(std::function<void()> draw) {
    // Other drawing ignores the flag, so both runs differ only in how their numbers are drawn.
    return [=](bool) { draw(); };
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(RunningNumberTest, EveryPictureIsTheOneDrawingAtOnceGives) {
    // Fields reach 12 rows above their baseline. Baselines 263 and 270 therefore share rows 258 to
    // 263, where the drawing order shows. The number too wide for its band has 6 digits x 8 = 48
    // pixels against a width of 20.
    std::vector<Scenario> scenarios = {
        {"two fields counting up, a longer value replaced by a shorter one",
         {Number(263, 65, 9), Number(283, 65, 99999), Number(263, 65, 10), Number(283, 65, 7)}},
        {"a rectangle over a field between two of its numbers",
         {Number(263, 65, 123), Draw([] { FillRect(380, 250, 420, 258, kRed); }), Number(263, 65, 4)}},
        {"a field saved and restored around its next numbers",
         {Number(263, 65, 55), Draw([] {
              // The saved area must already contain 55, even if that number was still held back
              // when the save began.
              uint8_t* saved = SaveScreenArea(390, 240, 480, 300);
              // This wipes the whole field, so what is seen afterwards comes from the restored
              // copy and the numbers that follow.
              FillRect(390, 240, 470, 290, kWhite);
              RestoreScreenArea(390, 240, saved);
          }),
          Number(263, 65, 56), Number(263, 65, 57)}},
        {"a number wider than its band is drawn at once",
         {Number(263, 65, 1), Number(263, 20, 123456), Number(263, 65, 2)}},
        {"fields that overlap", {Number(263, 65, 111), Number(270, 65, 222), Number(263, 65, 333)}},
        {"negative numbers", {Number(263, 65, -5), Number(263, 70, -1234567)}},
    };
    for (const Scenario& s : scenarios)
        for (bool everyStep : {true, false}) {
            std::vector<std::vector<int>> eager, held;
            for (bool hold : {false, true}) {
                ClearScreen(kLightGrey);
                auto& seen = hold ? held : eager;
                for (const Step& step : s.steps) {
                    step(hold);
                    // Looking after every step gives numbers little chance to stay held back. The
                    // second pass looks only at the end, so several can pile up first.
                    if (everyStep) seen.push_back(Screen());
                }
                seen.push_back(Screen());
            }
            EXPECT_TRUE(eager == held) << s.name << (everyStep ? ", looked at after every step" : "");
        }
}

TEST_F(RunningNumberTest, AFrameOrAShotShowsTheLatestNumber) {
    ClearScreen(kLightGrey);
    DrawTextField(399, 263, StandardFont(), kBlack, 70, FieldFixedWidth, "%ld", {ArgLong(4242)});
    const std::vector<int> wanted = Screen();
    ClearScreen(kLightGrey);
    // Nothing reads the screen during the loop, so composing the frame is what has to bring out
    // 4242.
    for (int32_t n = 1; n <= 4242; ++n) DrawRunningNumber(399, 263, StandardFont(), kBlack, 70, n);
    std::vector<uint8_t> rgb;
    host::ComposeFrame(rgb);  // what a window or a screenshot shows
    std::vector<int> shown;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) shown.push_back(host::PixelAt(x, y));
    EXPECT_EQ(shown, wanted);
}

}  // namespace
