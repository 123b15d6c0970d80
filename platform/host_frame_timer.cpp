// The frame timer of the window.
#include "platform/host_frame_timer.h"

#include <chrono>

namespace host {

int64_t SteadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A null clock selects SteadyMicros. now_ is declared before lastShown_, so it is ready when the
// first reading is taken.
FrameTimer::FrameTimer(Clock now) : now_(now ? now : SteadyMicros), lastShown_(now_()) {}

bool FrameTimer::DueWhileWorking() const {
    const int64_t since = now_() - lastShown_;
    // At 20000 microseconds only a changed or exposed window is due; from 50000 on, one is due
    // regardless.
    return since >= kMaxInterval || ((changed_ || exposed_) && since >= kMinInterval);
}

void FrameTimer::Shown() {
    lastShown_ = now_();
    changed_ = false;
    exposed_ = false;
}

}  // namespace host
