// The step wizard's main loop: one event at a time, each step run to its end.
#include "app/wizard.h"

#include "core/app_record.h"
#include "memory/alloc.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/main_screen.h"

namespace {

constexpr uint16_t kAnswerYes = 0x59;  // 'Y'

// The step a key of the main loop stands for, or -1.
int StepOfKey(uint16_t key) {
    for (int k = 0; k < kWizardButtonCount; ++k)
        if (WizardButtons[k].key == key) return k;
    return -1;
}

// Shows button k pressed while its step runs; a step that failed hard makes
// the loop ask and answer its own quit question.
void PressButton(AppRecord* app, int k) {
    const WizardButton& b = WizardButtons[k];
    DrawGraphic(app, b.downImage, b.x, b.y);
    if (RunStep(app, k) == -1) {
        PushEvent(app, KeyEsc);
        PushEvent(app, kAnswerYes);
    }
    DrawGraphic(app, b.upImage, b.x, b.y);
}

}  // namespace

void RunWizard() {
    AppRecord* app = gApp;
    HotSpot* spots = nullptr;
    if (AllocGroup({Slot(spots, kMainHotSpots * sizeof(HotSpot))}) == -1) return;
    DrawMainScreen(app, spots);

    for (;;) {
        const uint16_t event = NextEvent(app);
        if (event == KeyEsc || event == EventRightButton) {
            if (ProcessGeneralMessages(kMsgLeaveNow, MsgAsk, YesSpotList(kMsgLeaveNow)) == 0) break;
            continue;
        }
        if (event == EventLeftButton) {
            const int16_t code = HitTest(app, spots);
            if (code < 0 || code >= kWizardButtonCount) continue;
            const WizardButton& b = WizardButtons[code];
            DrawGraphic(app, b.downImage, b.x, b.y);
            if (RunStep(app, code) == -1) {
                PushEvent(app, KeyEsc);
                PushEvent(app, kAnswerYes);
            }
            WaitButtonsReleased(app);
            DrawGraphic(app, b.upImage, b.x, b.y);
            continue;
        }
        const int step = StepOfKey(event);
        if (step >= 0) PressButton(app, step);
    }
    FreeGroup({spots});
}
