// Drawing picture-button dialogs and running their event loop.
#include "ui/button_dialog.h"

#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// The button's hot spot reaches this far right of and below its corner.
constexpr int16_t kButtonRight = 44, kButtonBottom = 42;
// The frame of the default button stands this far outside the picture.
constexpr int16_t kDefaultGap = 2;

// The keys that press a dialog's OK button besides its own letter.
bool IsOkKey(uint16_t event) { return event == KeyEnter || event == KeySpace || event == KeyO; }

// A black frame around the OK button: the one Enter presses.
void DrawDefaultFrame(const DialogButton& b) {
    const int16_t x1 = int16_t(b.x - kDefaultGap), y1 = int16_t(b.y - kDefaultGap);
    const int16_t x2 = int16_t(b.x + kButtonRight + kDefaultGap), y2 = int16_t(b.y + kButtonBottom + kDefaultGap);
    HidePointer();
    DrawLine(x1, y1, x2, y1, kBlack);
    DrawLine(x1, y2, x2, y2, kBlack);
    DrawLine(x1, y1, x1, y2, kBlack);
    DrawLine(x2, y1, x2, y2, kBlack);
    ShowPointer();
}

// The action runs to its end between the two pictures, so the button stays down that long and the
// event loop waits. A key press skips the wait for release, having no mouse button to wait for.
void PressButton(AppRecord* app, const DialogButton& b, bool byMouse, DialogAction action) {
    DrawGraphic(app, b.downImage, b.x, b.y);
    action(app, b.code);
    if (byMouse) WaitButtonsReleased(app);
    DrawGraphic(app, b.upImage, b.x, b.y);
}

}  // namespace

// The window goes first because the parts are drawn over it, and each caption follows its own
// widget so that it is not painted over.
void DrawDialogWindow(const Widget* window, std::span<const Widget> parts) {
    HidePointer();
    DrawWidget(window);
    DrawTextItem(window, ItemCaption, StandardFont());
    for (const Widget& part : parts) {
        DrawWidget(&part);
        DrawTextItem(&part, ItemCaption, StandardFont());
    }
    ShowPointer();
}

void DrawDialogButtons(AppRecord* app, std::span<const DialogButton> buttons, HotSpot* spots) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        const DialogButton& b = buttons[i];
        DrawGraphic(app, b.upImage, b.x, b.y);
        spots[i] = HotSpot{nullptr, b.x, b.y, static_cast<int16_t>(b.x + kButtonRight),
                           static_cast<int16_t>(b.y + kButtonBottom), b.code};
    }
    spots[buttons.size()] = HotSpot{nullptr, 0, 0, 0, 0, kHotSpotEnd};
    if (!buttons.empty()) DrawDefaultFrame(buttons.back());
}

void RunButtonDialog(AppRecord* app, const HotSpot* spots, std::span<const DialogButton> buttons,
                     std::span<const DialogKey> keys, DialogAction action) {
    const int16_t count = static_cast<int16_t>(buttons.size());
    for (;;) {
        const uint16_t event = NextEvent(app);
        if (event == KeyEsc || event == EventRightButton) break;
        if (event == EventLeftButton) {
            const int16_t code = HitTest(app, spots);
            if (code >= 0 && code < count) PressButton(app, buttons[code], true, action);
            continue;
        }
        if (IsOkKey(event) && count > 0) {
            PressButton(app, buttons[count - 1], false, action);
            continue;
        }
        for (const DialogKey& k : keys)
            if (event == k.key && k.code >= 0 && k.code < count) {
                PressButton(app, buttons[k.code], false, action);
                break;
            }
    }
}
