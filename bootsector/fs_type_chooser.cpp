// The modal window in which the operator chooses the file-system type of a
// drive that nothing on the disk identifies.

#include <utility>

#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "messages/message.h"
#include "platform/host_trace.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

constexpr int16_t kLetterX = 465, kLetterY = 187;
constexpr int16_t kFieldWidth = 10;
// Added to a box's top-left corner to place the mark's text: the first box, at (465, 220), gets
// its mark at (472, 233).
constexpr int16_t kMarkDx = 7, kMarkDy = 13;

// The three boxes, in choice order, as click targets with their codes.
constexpr HotSpot kBoxes[] = {
    {nullptr, 465, 220, 485, 235, static_cast<int16_t>(FsStdDos)},
    {nullptr, 465, 240, 485, 255, static_cast<int16_t>(FsWin95)},
    {nullptr, 465, 260, 485, 275, static_cast<int16_t>(FsFat32)},
    {nullptr, 0, 0, 0, 0, kHotSpotEnd},
};
// Leaves out the closing kHotSpotEnd entry. The arrow keys wrap by this count, so it has to change
// together with kBoxes.
constexpr int kBoxCount = 3;

int BoxIndex(uint16_t code) {
    for (int i = 0; i < kBoxCount; ++i)
        if (kBoxes[i].code == code) return i;
    // A code that no box carries falls back to index 1, the FsWin95 box, which is also the initial
    // choice.
    return 1;
}

// Unmarking draws a space through the same fixed-width field as the "X", so the box itself is not
// drawn again.
void DrawMark(uint16_t code, bool marked) {
    const HotSpot& box = kBoxes[BoxIndex(code)];
    DrawTextField(static_cast<int16_t>(box.x1 + kMarkDx), static_cast<int16_t>(box.y1 + kMarkDy), StandardFont(),
                  kBlack, kFieldWidth, FieldFixedWidth, marked ? "X" : " ");
}

void DrawChooser(char driveLetter) {
    HidePointer();
    DrawWidget(&windows::typeChooser);
    DrawTextItem(&windows::typeChooser, ItemCaption, StandardFont());
    for (Widget& part : windows::typeChooserParts) {
        DrawWidget(&part);
        DrawTextItem(&part, ItemCaption, StandardFont());
    }
    DrawTextField(kLetterX, kLetterY, StandardFont(), kBlack, kFieldWidth, FieldFixedWidth, "%c",
                  {ArgChar(static_cast<unsigned char>(driveLetter))});
    ShowPointer();
}

TypeChoiceObserver gTypeChoiceObserver;

}  // namespace

void SetTypeChoiceObserver(TypeChoiceObserver observer) { gTypeChoiceObserver = std::move(observer); }

// Returns the code of the box marked when the loop ends. There is no cancelled result: a caller
// gets FsWin95 if the operator changes nothing.
uint16_t ChooseFileSystemType(char driveLetter) {
    // An installed observer answers in place of the operator: no window is drawn, no event is read
    // and neither trace call is made.
    if (gTypeChoiceObserver) return gTypeChoiceObserver(driveLetter);
    AppRecord* app = gApp;
    // Without room to save the screen the window is still shown: the choice
    // is needed either way, and the main screen is drawn again later.
    uint8_t* under = SaveUnderWindow(windows::kTypeChooserPlace);
    DrawChooser(driveLetter);

    uint16_t current = FsWin95;
    DrawMark(current, true);
    host::TraceChooserOpen();
    for (;;) {
        const uint16_t event = NextEvent(app);
        int next = -1;
        if (event == EventLeftButton) {
            // A hit is a box's code, not its index, so BoxIndex converts it; a negative value
            // means the click missed the boxes.
            const int16_t hit = HitTest(app, kBoxes);
            if (hit < 0) continue;
            next = BoxIndex(static_cast<uint16_t>(hit));
        } else if (event == KeyUp) {
            // Adding kBoxCount keeps the remainder from going negative: from index 0, (0 + 3 - 1)
            // % 3 gives 2, the last box.
            next = (BoxIndex(current) + kBoxCount - 1) % kBoxCount;
        } else if (event == KeyDown) {
            next = (BoxIndex(current) + 1) % kBoxCount;
        } else if (event == KeyEnter || event == KeyEsc || event == EventRightButton) {
            // Esc and the right button accept the current mark just as Enter does.
            break;
        } else {
            continue;
        }
        // The old mark is cleared while current still holds its code, since DrawMark finds the box
        // by that code.
        DrawMark(current, false);
        current = static_cast<uint16_t>(kBoxes[next].code);
        DrawMark(current, true);
        if (event == EventLeftButton) WaitButtonsReleased(app);
    }
    RestoreUnderWindow(windows::kTypeChooserPlace, under);
    host::TraceChooserPick(current);
    return current;
}
