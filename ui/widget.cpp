// Placeholder definitions so the tree links.
#include "ui/widget.h"
void DrawWidget(const Widget*) {}
void DrawTextItem(const Widget*, uint32_t, const BitmapFont*) {}
void InitMessageBoxWidget(Widget* w) { *w = Widget{}; }
Widget ResolveWidget(const Widget* w) { return *w; }
void WidgetDoNothing() {}
void DrawStatusPanel() {}
