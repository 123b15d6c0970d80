// The STEP 1 floppy dialog: the prompt panel with its save, restore and close
// picture buttons, run until the operator closes it.
#include <iterator>

#include "core/app_record.h"
#include "memory/alloc.h"
#include "messages/message.h"
#include "rescue/rescue.h"
#include "ui/button_dialog.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

enum ButtonCode : int16_t { kSave = 0, kRestore = 1, kClose = 2 };

constexpr DialogButton kButtons[] = {
    {kSave, 220, 250, 14, 15},
    {kRestore, 299, 250, 18, 19},
    {kClose, 378, 250, 16, 17},
};
constexpr int kSpotCount = std::size(kButtons) + 1;

constexpr DialogKey kKeys[] = {{KeyS, kSave}, {KeyL, kRestore}};

// Whether a save or restore succeeded while the dialog is open.
bool madeInDialog = false;

void RunAction(AppRecord* app, int16_t code) {
    switch (code) {
    case kSave: madeInDialog = SaveRescueFile(app) == 0 || madeInDialog; break;
    case kRestore: madeInDialog = RestoreRescueFile(app) == 0 || madeInDialog; break;
    default: PushEvent(app, KeyEsc); break;  // closes the dialog at the next turn
    }
}

}  // namespace

bool RescueDialog(AppRecord* app) {
    madeInDialog = false;
    HotSpot* spots = nullptr;
    if (AllocGroup({Slot(spots, kSpotCount * sizeof(HotSpot))}) != 0) return false;
    uint8_t* under = SaveUnderWindow(windows::kFloppyPromptPlace);
    DrawDialogWindow(&windows::floppyPrompt, windows::floppyPromptParts);
    DrawDialogButtons(app, kButtons, spots);
    RunButtonDialog(app, spots, kButtons, kKeys, RunAction);
    RestoreUnderWindow(windows::kFloppyPromptPlace, under);
    FreeGroup({spots});
    return madeInDialog;
}
