// Windows, panels, frames, separators and bars drawn from widget records.
#pragma once
#include <cstdint>

#include "ui/text.h"

struct TextItem {
    const char* text;
    int16_t mainColor;
    int16_t shadowColor;
    int16_t dx;  // 4095: centre horizontally
    int16_t dy;
};
constexpr int16_t kCentreText = 4095;

struct Widget {
    uint8_t* savedArea;
    const BitmapFont* captionFont;
    TextItem* secondItem;
    uint32_t secondFontOrBarWidth;
    uint32_t flags;
    int16_t x1, y1, x2, y2;
    int16_t fillColor;
    int16_t outerColor;
    int16_t firstEdgeColor;
    int16_t secondEdgeColor;
    uint32_t reserved;
    TextItem* textItem;
    Widget* parent;
    void (*handler)();
};

constexpr uint32_t WidgetNotchedFrame = 0x1;
constexpr uint32_t WidgetShadow = 0x8;
constexpr uint32_t WidgetRelative = 0x10;
constexpr uint32_t WidgetCentreX = 0x20;
constexpr uint32_t WidgetCentreY = 0x40;
constexpr uint32_t WidgetBorder = 0x200;
constexpr uint32_t WidgetHSeparator = 0x800;
constexpr uint32_t WidgetVSeparator = 0x1000;
constexpr uint32_t WidgetRaised = 0x8000;

constexpr uint32_t ItemCaption = 0x24020000;
constexpr uint32_t ItemPercentage = 0x22020000;

void DrawWidget(const Widget* widget);
void DrawTextItem(const Widget* widget, uint32_t itemFlags, const BitmapFont* font);
void InitMessageBoxWidget(Widget* widget);
// The absolute rectangle of a widget (parent resolved).
Widget ResolveWidget(const Widget* widget);
void WidgetDoNothing();

// Where a fixed window lies, and how far past its bottom right corner the
// corner given for the save under it lies (SaveScreenArea stops two columns
// and one row short of it: 2 and 1 save the window alone, the status panel's
// figures its shadow too). Widget and save are made from the same figures.
struct WindowPlace {
    int16_t x1, y1, x2, y2;
    int16_t saveRight, saveBelow;
};

// The program's fixed windows.
namespace windows {
inline constexpr WindowPlace kStatusPanelPlace{140, 190, 480, 320, 5, 4};
inline constexpr WindowPlace kFloppyPromptPlace{210, 190, 430, 300, 2, 1};
inline constexpr WindowPlace kSampleListingPlace{135, 100, 505, 300, 2, 1};
inline constexpr WindowPlace kTypeChooserPlace{130, 140, 490, 290, 2, 1};

extern Widget statusPanel;           // processing status, (140,190)-(480,320)
extern Widget statusPanelParts[4];   // its separators and counter fields
extern Widget floppyPrompt;
extern Widget floppyPromptParts[2];
extern Widget sampleListing;
extern Widget sampleListingParts[2];
extern Widget typeChooser;
extern Widget typeChooserParts[5];
}  // namespace windows

// Saves the screen under a fixed window and its shadow before it is drawn;
// null when there is no room for the save.
uint8_t* SaveUnderWindow(const WindowPlace& place);
// Gives back what SaveUnderWindow saved (nothing when `under` is null).
void RestoreUnderWindow(const WindowPlace& place, uint8_t* under);
// Draws the processing status panel with its inner widgets (the caller has
// saved the area under it).
void DrawStatusPanel();
