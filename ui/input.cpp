// Keyboard and mouse events: the mouse driver's services, the program's own
// event queue, and hot-spot hit tests.
#include "ui/input.h"

#include "core/app_record.h"
#include "platform/host_input.h"
#include "platform/host_video.h"

namespace {

constexpr uint16_t kQueueEnd = 0xFFFF;
constexpr int kQueueCapacity = kEventQueueSlots - 1;  // the last slot ends the queue

bool MouseAbsent() { return !gApp || gApp->mousePresent == -1; }

// Polls the buttons and position into the record, as PollMouse does.
void Poll(AppRecord* app) {
    int buttons = 0, x = 0, y = 0;
    host::MousePoll(buttons, x, y);
    app->mouseButtons = int16_t(buttons);
    app->mouseX = int16_t(x);
    app->mouseY = int16_t(y);
}

}  // namespace

void InitMouse(AppRecord* app) {
    int buttons = 0;
    const int status = host::MouseReset(buttons);
    if (status == 0) {
        app->mousePresent = -1;
        return;
    }
    app->mousePresent = kMousePresent;
    app->mouseResetStatus = int16_t(status);
    app->mouseButtons = int16_t(buttons);
}

void GetMouseInfo(AppRecord* app) {
    if (app->mousePresent == -1) return;
    int version = 0, type = 0, irq = 0;
    host::MouseInfo(version, type, irq);
    app->mouseVersion = int16_t(version);
    app->mouseType = int16_t(type);
    app->mouseIrq = int16_t(irq);
}

void ShowPointer() {
    if (!MouseAbsent()) host::MouseShow();
    host::DisplayTouched();
}

void HidePointer() {
    if (!MouseAbsent()) host::MouseHide();
}

void PollMouse(AppRecord* app) {
    if (app->mousePresent == -1) return;
    Poll(app);
}

void WaitButtonsReleased(AppRecord* app) {
    if (app->mousePresent == -1) return;
    for (Poll(app); app->mouseButtons != 0; Poll(app)) host::WaitForInput();
}

uint16_t NextEvent(AppRecord* app) {
    const int32_t queued = PopEvent(app);
    if (queued != -1) return uint16_t(queued);
    for (;;) {
        if (host::KeyWaiting()) return host::ReadKey();
        if (app->mousePresent != -1) {
            Poll(app);
            if (app->mouseButtons & 7) return uint16_t(app->mouseButtons & 7);
        }
        host::WaitForInput();
    }
}

int PushEvent(AppRecord* app, uint16_t value) {
    uint16_t* queue = app->eventQueue;
    if (!queue) return -1;
    int n = 0;
    while (n < kQueueCapacity && queue[n] != kQueueEnd) ++n;
    if (n >= kQueueCapacity) return -1;
    queue[n] = value;
    queue[n + 1] = kQueueEnd;
    return 0;
}

int32_t PopEvent(AppRecord* app) {
    uint16_t* queue = app->eventQueue;
    if (!queue || queue[0] == kQueueEnd) return -1;
    const uint16_t first = queue[0];
    int i = 0;
    for (; i < kQueueCapacity && queue[i] != kQueueEnd; ++i) queue[i] = queue[i + 1];
    queue[i] = kQueueEnd;
    return first;
}

int16_t HitTest(AppRecord* app, const HotSpot* list) {
    if (!list) return -1;
    // A list holds at most one spot per possible code; the bound keeps a
    // list without its end record from running on.
    for (int i = 0; i < 0x10000 && list[i].code != kHotSpotEnd; ++i) {
        const HotSpot& s = list[i];
        if (app->mouseX >= s.x1 && app->mouseX <= s.x2 && app->mouseY >= s.y1 && app->mouseY <= s.y2) return s.code;
    }
    return -1;
}
