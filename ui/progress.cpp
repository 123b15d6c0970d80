// Progress windows (raised panel, caption of two lines, sunken trough, red
// bar, percentage). The last percentage drawn is kept for all windows at
// once, so that an update showing the same number again draws nothing.
#include "ui/progress.h"

#include <algorithm>
#include <cstdio>

#include "ui/input.h"
#include "ui/screen.h"

namespace {

constexpr int16_t kCaptionDy = 1;

// Neither OpenProgress nor CloseProgress resets this. It starts at 0, so a first update that works
// out at 0 percent draws no text and no bar.
uint16_t lastPercent = 0;
// Static because the window's percentage item still points here after UpdateProgress returns. All
// windows share it; the longest text, "  % 100  ", takes 10 of the 16 bytes with its terminator.
char percentText[16] = "";

TextItem Caption(const char* text) { return TextItem{text, kBlack, kWhite, kCentreText, kCaptionDy}; }
TextItem Percentage(int16_t dy) { return TextItem{nullptr, kBlack, kWhite, kCentreText, dy}; }

// The widget points back into the ProgressWindow that holds it, so `self` must be the object's
// final address; a copied ProgressWindow would still refer to the original's caption and
// percentage.
Widget Window(ProgressWindow* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return Widget{nullptr, StandardFont(), &self->percentage,
                  0,  // the second font: the standard font, the only one
                  WidgetRaised, x1, y1, x2, y2, kLightGrey, kBlack, kWhite, kDarkGrey, 0, &self->caption,
                  nullptr, WidgetDoNothing};
}

Widget Trough(ProgressWindow* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return Widget{nullptr, nullptr, nullptr, 0, WidgetRelative | WidgetBorder, x1, y1, x2, y2,
                  kLightGrey, kLightGrey, kDarkGrey, kWhite, 0, nullptr, &self->window, WidgetDoNothing};
}

// The bar starts one pixel inside the trough; its right edge is set by
// each update.
Widget Bar(ProgressWindow* self, int16_t troughTop, int16_t troughBottom, uint32_t width) {
    // `width` is the length at 100 percent, kept in the widget for UpdateProgress to scale. It is
    // the trough's right edge less 12: a trough from 10 to 300 takes 288, so the full bar ends at
    // 11 + 288 = 299, one pixel inside.
    return Widget{nullptr, nullptr, nullptr, width, WidgetRelative, 11, int16_t(troughTop + 1), 11,
                  int16_t(troughBottom - 1), kRed, kRed, kRed, kRed, 0, nullptr, &self->window, WidgetDoNothing};
}

}  // namespace

namespace progress {

ProgressWindow graphics{Caption("Loading ALL graphics for TOV\nPlease be patient..."), Percentage(101),
                        Window(&graphics, 165, 170, 475, 300), Trough(&graphics, 10, 80, 300, 100),
                        Bar(&graphics, 80, 100, 288)};
ProgressWindow fatLoad{Caption("LOADING CURRENT FAT\nINTO EXTENDED MEMORY"), Percentage(101),
                       Window(&fatLoad, 310, 270, 580, 410), Trough(&fatLoad, 10, 80, 260, 100),
                       Bar(&fatLoad, 80, 100, 248)};
ProgressWindow shared{Caption(""), Percentage(69), Window(&shared, 155, 180, 485, 280),
                      Trough(&shared, 10, 60, 320, 75), Bar(&shared, 60, 75, 308)};
ProgressWindow fatMirror{Caption("SCANNING CURRENT FAT FOR\nMIRROR AND SIZE INTEGRITY"), Percentage(69),
                         Window(&fatMirror, 250, 280, 580, 380), Trough(&fatMirror, 10, 60, 300, 75),
                         Bar(&fatMirror, 60, 75, 288)};
ProgressWindow freeClusters{Caption("SCANNING LOGICAL DRIVE\nFOR UNALLOCATED CLUSTERS"), Percentage(69),
                            Window(&freeClusters, 250, 280, 580, 380), Trough(&freeClusters, 10, 60, 300, 75),
                            Bar(&freeClusters, 60, 75, 288)};
ProgressWindow lastCluster{Caption("SCANNING LOGICAL DRIVE\nFOR LAST ALLOCATED CLUSTER"), Percentage(69),
                           Window(&lastCluster, 250, 280, 580, 380), Trough(&lastCluster, 10, 60, 300, 75),
                           Bar(&lastCluster, 60, 75, 288)};

}  // namespace progress

// Keeps the pointer, not the text, so the string must outlive the window's use. Call it before
// OpenProgress, which is where the caption is drawn.
void SetSharedProgressCaption(const char* caption) { progress::shared.caption.text = caption; }

uint16_t LastProgressPercent() { return lastPercent; }
void SetLastProgressPercent(uint16_t percent) { lastPercent = percent; }

// Returns -1 with nothing drawn when the screen below cannot be saved; a null window counts as
// success. The bar first appears with an update.
int OpenProgress(ProgressWindow* window) {
    if (!window) return 0;
    Widget& w = window->window;
    HidePointer();
    // The saved area reaches 5 pixels right of and 4 below the panel's corner.
    w.savedArea = SaveScreenArea(w.x1, w.y1, int16_t(w.x2 + 5), int16_t(w.y2 + 4));
    if (!w.savedArea) {
        ShowPointer();
        return -1;
    }
    DrawWidget(&w);
    DrawTextItem(&w, ItemCaption, StandardFont());
    DrawWidget(&window->trough);
    ShowPointer();
    return 0;
}

void UpdateProgress(ProgressWindow* window, uint32_t done, uint32_t total) {
    if (!window) return;
    float fraction = total == 0 ? 1.0f : float(done) / float(total);
    // Capped before the conversion, so `done` beyond `total` still gives 100; fractions are cut
    // off, so 1 of 3 shows 33. A zero total counts as finished.
    const int percent = int(std::min(double(fraction) * 100.0, 100.0));
    fraction = std::min(fraction, 1.0f);
    if (percent == lastPercent) return;
    lastPercent = uint16_t(percent);

    HidePointer();
    std::snprintf(percentText, sizeof percentText, "  %% %d  ", percent);
    window->percentage.text = percentText;
    // A copy, so that the panel's own text item remains the caption.
    Widget line = window->window;
    line.textItem = &window->percentage;
    DrawTextItem(&line, ItemPercentage, StandardFont());

    Widget& bar = window->bar;
    // With a width of 288, half done gives 11 + 144 = 155.
    bar.x2 = int16_t(bar.x1 + int(float(bar.secondFontOrBarWidth) * fraction));
    DrawWidget(&bar);
    ShowPointer();
}

int CloseProgress(ProgressWindow* window) {
    if (!window || !window->window.savedArea) return 0;
    Widget& w = window->window;
    HidePointer();
    RestoreScreenArea(w.x1, w.y1, w.savedArea);
    // Null marks the window as closed, so a second close, or one after a failed open, does
    // nothing.
    w.savedArea = nullptr;
    ShowPointer();
    return 0;
}
