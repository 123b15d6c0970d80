// Input events: the program's own queue before keys before buttons, the
// mouse driver's counter, and hot spots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_record.h"
#include "ui/screen_fixture.h"

namespace {

// Feeds keys, mouse states and small scripts into the simulated host and checks what the program's
// input functions return and store in gApp. NextEvent takes from the program's own queue first,
// then keys, then buttons, while PushEvent and PopEvent work on that queue directly. A scripted
// press stays in force until WaitButtonsReleased lets the script move on to the release. HitTest
// works from the mouse position stored in gApp, so a test can set the position by hand.
class InputTest : public HeadlessScreen {
protected:
    void TearDown() override {
        // The flag belongs to the host and not to this object, so it would carry over into later
        // tests if left set.
        host::SetNoMouse(false);
        HeadlessScreen::TearDown();
    }
    static void Script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(host::LoadScriptText(text, error)) << error;
    }
};

TEST_F(InputTest, QueuedEventsComeFirstInOrderThenKeysThenButtons) {
    // The key is injected before the two pushes and still comes out third, which shows that order
    // of arrival does not decide between sources.
    host::InjectKey(0x1F73);
    EXPECT_EQ(PushEvent(gApp, 0x011B), 0);
    EXPECT_EQ(PushEvent(gApp, 0x59), 0);
    Script("click 10 10");
    EXPECT_EQ(NextEvent(gApp), 0x011B);
    EXPECT_EQ(NextEvent(gApp), 0x59);
    EXPECT_EQ(NextEvent(gApp), 0x1F73);
    EXPECT_EQ(NextEvent(gApp), EventLeftButton);
}

TEST_F(InputTest, TheQueueHolds511EventsAndRefusesMore) {
    // The values run from 1 to 511, so none of them can be mistaken for the end mark 0xFFFF.
    for (int i = 0; i < 511; ++i) ASSERT_EQ(PushEvent(gApp, uint16_t(i + 1)), 0) << i;
    EXPECT_EQ(PushEvent(gApp, 0x0999), -1);
    EXPECT_EQ(gApp->eventQueue[511], 0xFFFF) << "the end mark stays in the last slot";
    for (int i = 0; i < 511; ++i) ASSERT_EQ(PopEvent(gApp), i + 1);
    EXPECT_EQ(PopEvent(gApp), -1);
    // A queue that was full and then emptied must take events again.
    EXPECT_EQ(PushEvent(gApp, 7), 0);
    EXPECT_EQ(PopEvent(gApp), 7);
    EXPECT_EQ(PopEvent(gApp), -1);
}

TEST_F(InputTest, AHeldButtonIsReportedByEveryCallUntilReleased) {
    Script("press 300 244 1\nrelease\nkey Esc");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NextEvent(gApp), EventLeftButton) << i;
    EXPECT_EQ(gApp->mouseX, 300);
    EXPECT_EQ(gApp->mouseY, 244);
    // Without this wait NextEvent would go on reporting the held button and the Esc key would not
    // be reached in the script.
    WaitButtonsReleased(gApp);
    EXPECT_EQ(gApp->mouseButtons, 0);
    EXPECT_EQ(NextEvent(gApp), KeyEsc);
}

TEST_F(InputTest, ButtonCombinationsAreTheirBits) {
    Script("press 1 1 3\nrelease\nrclick 5 6");
    // Left is bit 1 and right is bit 2, so both together give 3.
    EXPECT_EQ(NextEvent(gApp), 3);
    WaitButtonsReleased(gApp);
    EXPECT_EQ(NextEvent(gApp), EventRightButton);
    EXPECT_EQ(gApp->mouseX, 5);
    EXPECT_EQ(gApp->mouseY, 6);
}

TEST_F(InputTest, InjectedMouseStatesArriveOneWaitAfterAnother) {
    host::InjectMouse(1, 320, 250);
    host::InjectMouse(0, 320, 250);
    // This must return at once without using up the injected press, which the next call still has
    // to report.
    WaitButtonsReleased(gApp);  // nothing is held yet
    EXPECT_EQ(NextEvent(gApp), EventLeftButton);
    WaitButtonsReleased(gApp);
    EXPECT_EQ(gApp->mouseButtons, 0);
}

TEST_F(InputTest, HitTestIncludesTheEdges) {
    // The list ends at the entry with code -1, which is also the answer for a miss.
    const HotSpot spots[] = {{nullptr, 10, 10, 20, 20, 0x41}, {nullptr, 300, 244, 342, 254, 0x59}, {nullptr, 0, 0, 0, 0, -1}};
    struct Case {
        int16_t x, y, code;
    };
    // Both corners belong to a spot: 342,254 hits while 343 or 255 is one pixel too far.
    for (Case c : {Case{300, 244, 0x59}, Case{342, 254, 0x59}, Case{320, 250, 0x59}, Case{343, 250, -1},
                   Case{300, 243, -1}, Case{299, 250, -1}, Case{320, 255, -1}, Case{15, 15, 0x41}}) {
        gApp->mouseX = c.x;
        gApp->mouseY = c.y;
        EXPECT_EQ(HitTest(gApp, spots), c.code) << c.x << "," << c.y;
    }
    EXPECT_EQ(HitTest(gApp, nullptr), -1);
}

TEST_F(InputTest, PointerCounterNestsAndShowsAtZero) {
    EXPECT_EQ(host::MouseShowCounter(), -1) << "hidden after the reset";
    ShowPointer();
    EXPECT_EQ(host::MouseShowCounter(), 0);
    ShowPointer();
    EXPECT_EQ(host::MouseShowCounter(), 0) << "showing a shown pointer keeps it at 0";
    HidePointer();
    HidePointer();
    EXPECT_EQ(host::MouseShowCounter(), -2);
    ShowPointer();
    EXPECT_EQ(host::MouseShowCounter(), -1);
}

TEST_F(InputTest, WithoutAMouseOnlyKeysArrive) {
    host::SetNoMouse(true);
    InitMouse(gApp);
    GetMouseInfo(gApp);
    EXPECT_EQ(gApp->mousePresent, -1);
    EXPECT_EQ(gApp->mouseVersion, 0);
    // One show and two hides would change the counter if they took effect, so an unchanged value
    // proves that they do nothing without a mouse.
    const int before = host::MouseShowCounter();
    ShowPointer();
    HidePointer();
    HidePointer();
    EXPECT_EQ(host::MouseShowCounter(), before);
    // The press comes first in the script and must be passed over, leaving Enter as the first
    // event.
    Script("press 10 10 1\nkey Enter");
    WaitButtonsReleased(gApp);
    EXPECT_EQ(NextEvent(gApp), KeyEnter);
}

TEST_F(InputTest, MouseResetReportsTheDriver) {
    EXPECT_EQ(gApp->mousePresent, kMousePresent);
    EXPECT_EQ(gApp->mouseResetStatus, -1);
    // Right after a reset this field holds the number of buttons reported by the driver; later
    // readings store button bits in it.
    EXPECT_EQ(gApp->mouseButtons, 2);
    GetMouseInfo(gApp);
    EXPECT_NE(gApp->mouseVersion, 0);
}

}  // namespace
