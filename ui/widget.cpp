// Drawing of widget records: the rectangle resolved against its parent, the
// fill, the decorations in their fixed order, and text items.
#include "ui/widget.h"

#include "ui/input.h"
#include "ui/screen.h"

namespace {

// Item flags: draw the text twice, shadow first (embossed); a grey band
// behind each centred line.
constexpr uint32_t ItemEmboss = 0x04000000;
constexpr uint32_t ItemBand = 0x02000000;
// Covers the six layout flags from TextCenterX to TextBackground, which DrawTextItem passes on to
// DrawTextInRect.
constexpr uint32_t ItemLayoutMask = 0x003F0000;

constexpr int kShadowColor = kBlack;
constexpr int kShadowDepth = 3;

void Line(int x1, int y1, int x2, int y2, int color) {
    DrawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), color);
}

// A tick of the notched frame, drawn only where it lies inside the frame:
// on a box narrower or lower than the notch spacing it is left out.
void Tick(const Widget& r, int x1, int y1, int x2, int y2, int color) {
    // In a box from x = 100 to 130, the column at x1 + 39 is 139 and the one at x2 - 40 is 90, so
    // both are dropped.
    if (x1 < r.x1 || x2 > r.x2 || y1 < r.y1 || y2 > r.y2) return;
    Line(x1, y1, x2, y2, color);
}

// The outer rectangle is light at top and left, and the inner one, five pixels in, swaps the
// colours, so the band between them looks raised.
void DrawNotchedFrame(const Widget& r) {
    const int light = r.firstEdgeColor, dark = r.secondEdgeColor;
    const int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    Line(x1, y1, x2, y1, light);
    Line(x1, y1, x1, y2, light);
    Line(x2, y1, x2, y2, dark);
    Line(x1, y2, x2, y2, dark);
    Line(x1 + 5, y1 + 5, x2 - 5, y1 + 5, dark);
    Line(x1 + 5, y1 + 5, x1 + 5, y2 - 5, dark);
    Line(x2 - 5, y1 + 5, x2 - 5, y2 - 5, light);
    Line(x1 + 5, y2 - 5, x2 - 5, y2 - 5, light);
    // Ticks on the top and bottom edges, then on the left and right edges.
    const int columns[4][2] = {{x1 + 39, dark}, {x1 + 40, light}, {x2 - 40, dark}, {x2 - 39, light}};
    // The ticks cross the four-pixel gap between the two rectangles, in dark and light pairs. For
    // x from 100 to 300 the columns are 139, 140, 260 and 261.
    for (const auto& c : columns) {
        Tick(r, c[0], y1 + 1, c[0], y1 + 4, c[1]);
        Tick(r, c[0], y2 - 4, c[0], y2 - 1, c[1]);
    }
    const int rows[4][2] = {{y1 + 24, dark}, {y1 + 25, light}, {y2 - 25, dark}, {y2 - 24, light}};
    for (const auto& row : rows) {
        Tick(r, x1 + 1, row[0], x1 + 4, row[0], row[1]);
        Tick(r, x2 - 4, row[0], x2 - 1, row[0], row[1]);
    }
}

// The outer colour goes on the right and bottom edges only; the top and left edges keep the fill,
// with the light lines one pixel inside.
void DrawRaisedPanel(const Widget& r) {
    const int light = r.firstEdgeColor, dark = r.secondEdgeColor;
    Line(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y1 + 1, light);
    Line(r.x1 + 1, r.y1 + 1, r.x1 + 1, r.y2 - 1, light);
    Line(r.x2, r.y1, r.x2, r.y2, r.outerColor);
    Line(r.x1, r.y2, r.x2, r.y2, r.outerColor);
    Line(r.x2 - 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, dark);
    Line(r.x1 + 1, r.y2 - 1, r.x2 - 1, r.y2 - 1, dark);
}

// The top line stops short of x2 and the right line starts below y1, so the top right corner pixel
// keeps the fill. Swapping the two edge colours makes the box look sunken instead of raised.
void DrawBorder(const Widget& r) {
    Line(r.x1, r.y1, r.x2 - 1, r.y1, r.firstEdgeColor);
    Line(r.x1, r.y1, r.x1, r.y2, r.firstEdgeColor);
    Line(r.x2, r.y1 + 1, r.x2, r.y2, r.secondEdgeColor);
    Line(r.x1, r.y2, r.x2, r.y2, r.secondEdgeColor);
}

// The strips lie outside the rectangle, up to three pixels right and below, so a saved area has to
// include them for the shadow to be removed too.
void DrawShadow(const Widget& r) {
    FillRect(int16_t(r.x1 + kShadowDepth), int16_t(r.y2 + 1), int16_t(r.x2 + kShadowDepth),
             int16_t(r.y2 + kShadowDepth), kShadowColor);
    FillRect(int16_t(r.x2 + 1), int16_t(r.y1 + kShadowDepth), int16_t(r.x2 + kShadowDepth),
             int16_t(r.y2 + kShadowDepth), kShadowColor);
}

}  // namespace

void WidgetDoNothing() {}

// Works on a copy, so the record keeps its relative coordinates and follows its parent if that
// moves.
Widget ResolveWidget(const Widget* widget) {
    Widget r = *widget;
    if (!widget->parent || !(widget->flags & WidgetRelative)) return r;
    // The parent's coordinates are used as they stand, without resolving them in turn, so a parent
    // must hold absolute ones.
    const Widget& p = *widget->parent;
    // When centring, x1 holds the width and x2 is ignored: a width of 100 in a parent from 140 to
    // 480 gives 260 to 360. WidgetCentreY treats y1 as the height in the same way.
    if (widget->flags & WidgetCentreX) {
        r.x1 = int16_t(p.x1 + (p.x2 - p.x1 - widget->x1) / 2);
        r.x2 = int16_t(r.x1 + widget->x1);
    } else {
        r.x1 = int16_t(p.x1 + widget->x1);
        r.x2 = int16_t(p.x1 + widget->x2);
    }
    if (widget->flags & WidgetCentreY) {
        r.y1 = int16_t(p.y1 + (p.y2 - p.y1 - widget->y1) / 2);
        r.y2 = int16_t(r.y1 + widget->y1);
    } else {
        r.y1 = int16_t(p.y1 + widget->y1);
        r.y2 = int16_t(p.y1 + widget->y2);
    }
    return r;
}

void DrawWidget(const Widget* widget) {
    if (!widget) return;
    const Widget r = ResolveWidget(widget);
    HidePointer();
    // The fill comes first because it would cover the decorations.
    FillRect(r.x1, r.y1, r.x2, r.y2, r.fillColor);
    if (r.flags & WidgetNotchedFrame) DrawNotchedFrame(r);
    if (r.flags & WidgetRaised) DrawRaisedPanel(r);
    if (r.flags & WidgetBorder) DrawBorder(r);
    // The second line lies one row below y1, so a separator with y1 equal to y2 reaches one row
    // outside its rectangle.
    if (r.flags & WidgetHSeparator) {
        Line(r.x1, r.y1, r.x2, r.y1, r.secondEdgeColor);
        Line(r.x1, r.y1 + 1, r.x2, r.y1 + 1, r.firstEdgeColor);
    }
    if (r.flags & WidgetVSeparator) {
        Line(r.x1, r.y1, r.x1, r.y2, r.secondEdgeColor);
        Line(r.x1 + 1, r.y1, r.x1 + 1, r.y2, r.firstEdgeColor);
    }
    if (r.flags & WidgetShadow) DrawShadow(r);
    ShowPointer();
}

void DrawTextItem(const Widget* widget, uint32_t itemFlags, const BitmapFont* font) {
    if (!widget || !widget->textItem || !widget->textItem->text) return;
    const TextItem& item = *widget->textItem;
    const Widget r = ResolveWidget(widget);
    Widget box = r;
    // TextStack is always set, so the lines of an item run downwards unless the caller's flags
    // include TextTop, which is tested first.
    uint32_t layout = (itemFlags & ItemLayoutMask) | TextStack;
    if (item.dx == kCentreText) {
        layout |= TextCenterX;
    } else {
        // TextLeft adds 10 more pixels. A field at x = 395 with dx = -255 has its label start at
        // 150, well to the left of the field.
        box.x1 = int16_t(r.x1 + item.dx);
        layout |= TextLeft;
    }
    box.y1 = int16_t(r.y1 + item.dy);
    if (itemFlags & ItemBand) layout |= TextBackground;
    HidePointer();
    // The shadow is drawn first, one pixel right and down, so that the main text lies over it.
    // Both x edges move, which keeps the width used for centring the same.
    if (itemFlags & ItemEmboss) {
        Widget shadow = box;
        shadow.x1 = int16_t(shadow.x1 + 1);
        shadow.x2 = int16_t(shadow.x2 + 1);
        shadow.y1 = int16_t(shadow.y1 + 1);
        shadow.y2 = int16_t(shadow.y2 + 1);
        DrawTextInRect(&shadow, item.text, layout, item.shadowColor, font);
    }
    DrawTextInRect(&box, item.text, layout, item.mainColor, font);
    ShowPointer();
}

// Sets every field but the four coordinates, which the caller must fill in. They are absolute, as
// WidgetRelative is not set.
void InitMessageBoxWidget(Widget* widget) {
    widget->savedArea = nullptr;
    widget->captionFont = nullptr;
    widget->secondItem = nullptr;
    widget->secondFontOrBarWidth = 0;
    widget->flags = WidgetNotchedFrame | WidgetShadow;
    widget->fillColor = kLightGrey;
    widget->outerColor = kLightGrey;
    widget->firstEdgeColor = kWhite;
    widget->secondEdgeColor = kDarkGrey;
    widget->reserved = 0;
    widget->textItem = nullptr;
    widget->parent = nullptr;
    widget->handler = WidgetDoNothing;
}

void DrawStatusPanel() {
    // DrawWidget and DrawTextItem hide and show the pointer again inside this pair, so the calls
    // nest and must stay balanced.
    HidePointer();
    // The panel goes before its parts, since its fill would wipe them out.
    DrawWidget(&windows::statusPanel);
    DrawTextItem(&windows::statusPanel, ItemCaption, StandardFont());
    for (Widget& part : windows::statusPanelParts) {
        DrawWidget(&part);
        // Parts without a text item, such as the two separators, return from this call at once.
        DrawTextItem(&part, ItemCaption, StandardFont());
    }
    ShowPointer();
}
