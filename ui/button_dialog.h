// Dialogs of picture buttons: a fixed window with its parts, a row of
// buttons drawn up, and the event loop that presses them by click or key
// until the operator closes the dialog.
#pragma once
#include <cstdint>
#include <span>

#include "messages/message.h"

struct AppRecord;
struct Widget;

// A picture button: the code its hot spot gives (also its place in the
// dialog's button list), where it stands and its up and down pictures.
struct DialogButton {
    int16_t code;
    int16_t x, y;
    uint16_t upImage, downImage;
};

// A key that presses the button with `code`.
struct DialogKey {
    uint16_t key;
    int16_t code;
};

// What a pressed button does.
using DialogAction = void (*)(AppRecord* app, int16_t code);

// Draws the window and its parts with their captions, the pointer hidden.
void DrawDialogWindow(const Widget* window, std::span<const Widget> parts);

// Draws every button up and fills `spots` (buttons.size() + 1 slots) with
// their hot spots and the end mark. The last button is the dialog's OK: it
// is drawn in a black frame, the mark of the button Enter presses.
void DrawDialogButtons(AppRecord* app, std::span<const DialogButton> buttons, HotSpot* spots);

// Runs events until Esc or the right button. A click on a button, or one of
// its keys (for the last button, the OK: also Enter, Space and o), shows it
// pressed while its action runs; a click waits for the
// mouse buttons to be let go before the button comes up again.
void RunButtonDialog(AppRecord* app, const HotSpot* spots, std::span<const DialogButton> buttons,
                     std::span<const DialogKey> keys, DialogAction action);
