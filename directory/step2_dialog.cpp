// The STEP 2 dialog: the listing window with its rebuild, verdict and close
// picture buttons, run until the operator closes it.
#include "directory/step2_dialog.h"

#include <iterator>

#include "core/app_record.h"
#include "core/drive_letter.h"
#include "directory/fat_rebuild.h"
#include "memory/alloc.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "ui/button_dialog.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// Where the listing lines go.
constexpr int16_t kLineX = 145, kLineY = 135, kLineStep = 15, kLineWidth = 350;

constexpr DialogButton kButtons[] = {
    {kStep2Rebuild, 220, 250, 20, 21},
    {kStep2Verdict, 299, 250, 22, 23},
    {kStep2Close, 378, 250, 16, 17},
};
constexpr int kSpotCount = std::size(kButtons) + 1;

// f as the FIX caption shows it; r as the key was first given.
constexpr DialogKey kKeys[] = {{KeyF, kStep2Rebuild}, {KeyR, kStep2Rebuild}, {KeyG, kStep2Verdict}};

}  // namespace

void Step2Dialog(AppRecord* app) {
    HotSpot* spots = nullptr;
    if (AllocGroup({Slot(spots, kSpotCount * sizeof(HotSpot))}) != 0) return;
    uint8_t* under = SaveUnderWindow(windows::kSampleListingPlace);
    DrawDialogWindow(&windows::sampleListing, windows::sampleListingParts);
    DrawDialogButtons(app, kButtons, spots);
    DrawSampleListing(app);
    RunButtonDialog(app, spots, kButtons, kKeys, [](AppRecord* a, int16_t code) { Step2Action(a, code); });
    RestoreUnderWindow(windows::kSampleListingPlace, under);
    FreeGroup({spots});
}

void Step2Action(AppRecord* app, int action) {
    switch (action) {
    case kStep2Rebuild: {
        if (!app->selectedDrive) return;
        const int rebuilt = app->selectedDrive->FileSystemType == FsFat32 ? RebuildFat32(app, app->selectedDrive)
                                                                           : RebuildFat16(app, app->selectedDrive);
        // A rebuild that stopped leaves nothing new to judge: an earlier GOOD
        // does not stand for it.
        if (rebuilt != 0) app->step2Verdict = kStep2Bad;
        DrawSampleListing(app);
        break;
    }
    case kStep2Verdict: {
        const LogicalDrive* d = app->selectedDrive;
        const char letter = DriveLetter(d);
        // A FAT found damaged is judged only once FIX has rebuilt it.
        if (d && (d->FatStatus & StatusDamaged)) {
            app->step2Verdict = kStep2Bad;
            ProcessGeneralMessages(kMsgNotRebuilt, MsgWait, nullptr, {ArgChar(letter)});
            break;
        }
        app->step2Verdict = app->step2Verdict == kStep2Bad ? kStep2Good : kStep2Bad;
        const char* verdict = app->step2Verdict == kStep2Bad ? "BAD" : "GOOD";
        if (d && !(d->FatStatus & StatusRepairPending))
            ProcessGeneralMessages(kMsgVerdictAsFound, MsgWait, nullptr, {ArgChar(letter), ArgStr(verdict)});
        else
            ProcessGeneralMessages(kMsgVerdict, MsgWait, nullptr, {ArgStr(verdict)});
        break;
    }
    case kStep2Close:
        PushEvent(app, KeyEsc);  // closes the dialog at its next event
        break;
    default: break;
    }
}

void DrawSampleListing(AppRecord* app) {
    ListingLine* lines = nullptr;
    if (AllocGroup({Slot(lines, kListingLines * kListingLineSize)}) != 0) return;
    if (app->selectedDrive) {
        if (app->selectedDrive->FileSystemType == FsFat32)
            ListRootDirectory32(app, lines);
        else
            ListRootDirectory16(app, lines);
    }
    for (int i = 0; i < kListingShown; ++i)
        DrawTextField(kLineX, int16_t(kLineY + kLineStep * i), StandardFont(), kBlack, kLineWidth, FieldFixedWidth,
                      "%s", {ArgStr(lines[i])});
    FreeGroup({lines});
}
