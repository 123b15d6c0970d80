// The wizard's main screen: the title banner and picture, the program's
// identification lines, and the row of seven picture buttons.
#include "ui/main_screen.h"

#include "core/app_record.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"

#ifndef TOV_VERSION
#define TOV_VERSION "0.1.0"
#endif

const WizardButton WizardButtons[8] = {
    {18, 390, 0, 1, KeyS},    {105, 390, 2, 3, Key1},  {192, 390, 4, 5, Key2},
    {279, 390, 6, 7, Key3},   {366, 390, 8, 9, Key4},  {453, 390, 10, 11, Key5},
    {540, 390, 12, 13, KeyE}, {-1, -1, 0, 0, 0},
};

namespace {

constexpr uint16_t kTitleImage = 25, kPictureImage = 24;
constexpr int16_t kTitleX = 35, kTitleY = 0;
constexpr int16_t kPictureX = 178, kPictureY = 57;

// A button's click area: 83 x 82 pixels from its top-left corner.
constexpr int16_t kButtonRight = 82, kButtonBottom = 81;

struct IdentificationLine {
    int16_t x, y;
    const char* text;  // plain text, never a placeholder
};

// Who this program is and where to learn more about it. The mark after the
// name says which machine it is for; the last line, how the buttons are
// pressed from the keyboard.
constexpr IdentificationLine kIdentification[7] = {
    {20, 150, "tov " TOV_VERSION " - FAT repair wizard"},
    {260, 145, "PC"},
    {20, 165, "Free software: see the LICENSE file"},
    {20, 180, "Read first: README.md"},
    {20, 195, "All options: tov --help"},
    {20, 210, "Home: the tov/ repository folder"},
    {20, 225, "Keys: underlined letters, Esc leaves"},
};

}  // namespace

void DrawMainScreen(AppRecord* app, HotSpot* hotSpots) {
    DrawGraphic(app, kTitleImage, kTitleX, kTitleY);
    DrawGraphic(app, kPictureImage, kPictureX, kPictureY);

    for (const IdentificationLine& line : kIdentification)
        DrawTextField(line.x, line.y, StandardFont(), kYellow, 0, FieldFixedWidth, line.text);

    int spot = 0;
    for (; spot < kWizardButtonCount && WizardButtons[spot].x != -1; ++spot) {
        const WizardButton& b = WizardButtons[spot];
        hotSpots[spot] = HotSpot{nullptr, b.x, b.y, static_cast<int16_t>(b.x + kButtonRight),
                                 static_cast<int16_t>(b.y + kButtonBottom), static_cast<int16_t>(spot)};
        DrawGraphic(app, b.upImage, b.x, b.y);
    }
    hotSpots[spot] = HotSpot{nullptr, 0, 0, 0, 0, kHotSpotEnd};

    ShowPointer();
}
