// The window's frame timer, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "platform/host_frame_timer.h"

namespace {

// Microseconds. Both tests share this clock, so each sets it before making its timer.
int64_t now = 0;
int64_t TestClock() { return now; }

TEST(FrameTimer, ChangedPicturesAtMostEvery16msSomeFrameAtLeastEvery50ms) {
    struct Case {
        const char* what;
        bool changed, exposed;
        int64_t after;  // microseconds since the last frame
        bool due;
    };
    const Case cases[] = {
        {"a change just after a frame waits", true, false, 15999, false},
        {"a change is shown 16 ms after the last frame", true, false, 16000, true},
        {"an exposed window likewise", false, true, 16000, true},
        {"no change: no frame before 50 ms", false, false, 49999, false},
        {"no change: a frame at 50 ms of work", false, false, 50000, true},
    };
    // Shown() is not called here, so the interval runs from the timer's construction at 1000000. A
    // change after 15999 is one microsecond short of being due.
    for (const Case& c : cases) {
        now = 1000000;
        host::FrameTimer timer(TestClock);
        if (c.changed) timer.Changed();
        if (c.exposed) timer.Exposed();
        now += c.after;
        EXPECT_EQ(timer.DueWhileWorking(), c.due) << c.what;
    }
}

TEST(FrameTimer, AWaitShowsOnlyWhatChangedAndAFrameStartsTheIntervalsAgain) {
    now = 0;
    host::FrameTimer timer(TestClock);
    EXPECT_FALSE(timer.DueBeforeWait()) << "nothing changed: an idle wait shows nothing";
    timer.Changed();
    EXPECT_TRUE(timer.DueBeforeWait()) << "at once, however soon after the last frame";
    EXPECT_TRUE(timer.Pending());
    // Shown() clears the pending change and restarts both intervals from 20000. At 69999 the 50 ms
    // are one microsecond short, so a working program gets no frame yet, but an exposure still
    // makes one due before a wait, which ignores the 16 ms limit.
    now = 20000;
    timer.Shown();
    EXPECT_FALSE(timer.DueBeforeWait());
    EXPECT_FALSE(timer.Pending());
    now = 20000 + 49999;
    EXPECT_FALSE(timer.DueWhileWorking());
    timer.Exposed();
    EXPECT_TRUE(timer.DueBeforeWait());
}

}  // namespace
