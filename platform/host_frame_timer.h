// When the window shows a new frame: while the program works, a changed
// picture at most every 16 ms and some frame at least every 50 ms; when it
// is about to wait for input, once if the picture changed or the window was
// exposed, and then nothing until the next event.
#pragma once
#include <cstdint>

namespace host {

class FrameTimer {
public:
    using Clock = int64_t (*)();  // microseconds, monotonic

    static constexpr int64_t kMinInterval = 16000;  // at most about 60 frames a second
    static constexpr int64_t kMaxInterval = 50000;  // long work is still seen to move

    explicit FrameTimer(Clock now);

    void Changed() { changed_ = true; }
    void Exposed() { exposed_ = true; }
    // During work: true when a frame is due now.
    bool DueWhileWorking() const;
    // Before a wait for input: true when the window must be brought up to date.
    bool DueBeforeWait() const { return changed_ || exposed_; }
    // A frame was shown now.
    void Shown();
    // A changed picture that was not shown yet.
    bool Pending() const { return changed_; }

private:
    Clock now_;
    int64_t lastShown_ = 0;
    bool changed_ = false;
    bool exposed_ = false;
};

// The steady clock in microseconds.
int64_t SteadyMicros();

}  // namespace host
