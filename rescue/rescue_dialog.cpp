// The STEP 1 floppy dialog: the prompt panel with its save, restore and close
// picture buttons, run until the operator closes it.
#include "app/app_record.h"
#include "memory/alloc.h"
#include "messages/message.h"
#include "rescue/rescue.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

constexpr int16_t kPanelX1 = 210, kPanelY1 = 190, kPanelX2 = 430, kPanelY2 = 300;
constexpr int16_t kButtonRight = 44, kButtonBottom = 42;

enum ButtonCode : int16_t { kSave = 0, kRestore = 1, kClose = 2 };

struct DialogButton {
    int16_t code;
    int16_t x, y;
    uint16_t upImage, downImage;
};

constexpr DialogButton kButtons[] = {
    {kSave, 220, 250, 14, 15},
    {kRestore, 299, 250, 18, 19},
    {kClose, 378, 250, 16, 17},
};
constexpr int kButtonCount = 3;
constexpr int kSpotCount = kButtonCount + 1;

void DrawPanel(AppRecord* app, HotSpot* spots) {
    HidePointer();
    DrawWidget(&windows::floppyPrompt);
    DrawTextItem(&windows::floppyPrompt, ItemCaption, StandardFont());
    for (Widget& part : windows::floppyPromptParts) {
        DrawWidget(&part);
        DrawTextItem(&part, ItemCaption, StandardFont());
    }
    ShowPointer();
    for (int i = 0; i < kButtonCount; ++i) {
        const DialogButton& b = kButtons[i];
        DrawGraphic(app, b.upImage, b.x, b.y);
        spots[i] = HotSpot{nullptr, b.x, b.y, static_cast<int16_t>(b.x + kButtonRight),
                           static_cast<int16_t>(b.y + kButtonBottom), b.code};
    }
    spots[kButtonCount] = HotSpot{nullptr, 0, 0, 0, 0, kHotSpotEnd};
}

void RunAction(AppRecord* app, int16_t code) {
    switch (code) {
    case kSave: SaveRescueFile(app); break;
    case kRestore: RestoreRescueFile(app); break;
    default: PushEvent(app, KeyEsc); break;  // closes the dialog at the next turn
    }
}

// Shows the button pressed while its action runs; a click waits for the
// buttons to be let go before the button comes up again.
void PressButton(AppRecord* app, int16_t code, bool byMouse) {
    const DialogButton& b = kButtons[code];
    DrawGraphic(app, b.downImage, b.x, b.y);
    RunAction(app, code);
    if (byMouse) WaitButtonsReleased(app);
    DrawGraphic(app, b.upImage, b.x, b.y);
}

}  // namespace

void RescueDialog(AppRecord* app) {
    HotSpot* spots = nullptr;
    if (AllocGroup({Slot(spots, kSpotCount * sizeof(HotSpot))}) != 0) return;
    // The corner passed lies beyond the area saved: columns x1 to x2, rows y1 to y2.
    uint8_t* under = SaveScreenArea(kPanelX1, kPanelY1, kPanelX2 + 2, kPanelY2 + 1);
    DrawPanel(app, spots);

    for (;;) {
        const uint16_t event = NextEvent(app);
        if (event == EventRightButton || event == KeyEsc) break;
        if (event == EventLeftButton) {
            const int16_t code = HitTest(app, spots);
            if (code >= 0 && code < kButtonCount) PressButton(app, code, true);
        } else if (event == KeyS) {
            PressButton(app, kSave, false);
        } else if (event == KeyL) {
            PressButton(app, kRestore, false);
        }
    }
    if (under) RestoreScreenArea(kPanelX1, kPanelY1, under);
    FreeGroup({spots});
}
