// The program's fixed windows: static widget and text-item tables for the
// processing status panel, the floppy prompt, the sample listing and the
// frame of the file-system type chooser.
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

constexpr uint32_t kRaised = WidgetRaised;
constexpr uint32_t kSeparator = WidgetRelative | WidgetHSeparator;
constexpr uint32_t kSunken = WidgetRelative | WidgetBorder;

// A raised window: grey, lit white, shaded dark grey, black outer edge.
Widget Window(const WindowPlace& p, TextItem* caption) {
    return Widget{nullptr, StandardFont(), nullptr, 0, kRaised, p.x1, p.y1, p.x2, p.y2,
                  kLightGrey, kBlack, kWhite, kDarkGrey, 0, caption, nullptr, WidgetDoNothing};
}

// A double line at relative y across the parent, optionally with a caption.
Widget Separator(Widget* parent, int16_t x1, int16_t y, int16_t x2, TextItem* caption) {
    return Widget{nullptr, StandardFont(), nullptr, 0, kSeparator, x1, y, x2, y,
                  kLightGrey, kLightGrey, kWhite, kDarkGrey, 0, caption, parent, WidgetDoNothing};
}

// A sunken field: one-pixel border, dark top and left, white right and bottom.
Widget Field(Widget* parent, int16_t x1, int16_t y1, int16_t x2, int16_t y2, TextItem* label) {
    return Widget{nullptr, StandardFont(), nullptr, 0, kSunken, x1, y1, x2, y2,
                  kLightGrey, kLightGrey, kDarkGrey, kWhite, 0, label, parent, WidgetDoNothing};
}

TextItem Item(const char* text, int16_t dx, int16_t dy) { return TextItem{text, kBlack, kWhite, dx, dy}; }

TextItem statusCaption = Item("Current processing status", kCentreText, -5);
TextItem statusDirectories = Item("Total Directories processed...", -255, -6);
TextItem statusFiles = Item("Total Files processed.........", -255, -6);

TextItem floppyCaption = Item("PLEASE PLACE A FORMATTED", kCentreText, -5);
TextItem floppySecondLine = Item("FLOPPY DISK IN DRIVE 'A'", kCentreText, -25);

// The date is month-day-year, as DOS lists it; the heading says so.
TextItem listingHeading = Item("Name      Ext       Size   MM-DD-YY hh:mm:ss", 0, -5);

TextItem chooserCaption = Item("File System is so DAMAGED that TOV", 0, -5);
TextItem chooserSecondLine = Item("cannot determine File System Type", -5, -45);
TextItem chooserThirdLine = Item("Please choose File system Type for Drive  ", -5, -35);
TextItem chooserStdDos = Item("STD DOS File System Type..............", -330, -9);
TextItem chooserWin95 = Item("WIN 95  File System Type..............", -330, -9);
TextItem chooserFat32 = Item("FAT 32  File System Type..............", -330, -9);

}  // namespace

namespace windows {

Widget statusPanel = Window(kStatusPanelPlace, &statusCaption);
Widget statusPanelParts[4] = {
    Separator(&statusPanel, 5, 35, 335, nullptr),
    Separator(&statusPanel, 5, 40, 335, nullptr),
    Field(&statusPanel, 255, 60, 330, 75, &statusDirectories),
    Field(&statusPanel, 255, 80, 330, 95, &statusFiles),
};

Widget floppyPrompt = Window(kFloppyPromptPlace, &floppyCaption);
Widget floppyPromptParts[2] = {
    Separator(&floppyPrompt, 5, 35, 215, &floppySecondLine),
    Separator(&floppyPrompt, 5, 40, 215, nullptr),
};

Widget sampleListing = Window(kSampleListingPlace, &listingHeading);
Widget sampleListingParts[2] = {
    Field(&sampleListing, 5, 22, 365, 142, nullptr),
    Field(&sampleListing, 5, 143, 365, 195, nullptr),
};

Widget typeChooser = Window(kTypeChooserPlace, &chooserCaption);
Widget typeChooserParts[5] = {
    Separator(&typeChooser, 5, 55, 355, &chooserSecondLine),
    Separator(&typeChooser, 5, 60, 355, &chooserThirdLine),
    Field(&typeChooser, 335, 80, 355, 95, &chooserStdDos),
    Field(&typeChooser, 335, 100, 355, 115, &chooserWin95),
    Field(&typeChooser, 335, 120, 355, 135, &chooserFat32),
};

}  // namespace windows

uint8_t* SaveUnderWindow(const WindowPlace& place) {
    return SaveScreenArea(place.x1, place.y1, place.x2 + place.saveRight, place.y2 + place.saveBelow);
}

void RestoreUnderWindow(const WindowPlace& place, uint8_t* under) {
    if (under) RestoreScreenArea(place.x1, place.y1, under);
}
