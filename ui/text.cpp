// Placeholder definitions so the tree links.
#include "ui/text.h"
namespace {
const uint8_t kFont[6 + 96 * 13] = {1, 12, 10, 8, 32, 127};
}
const BitmapFont* StandardFont() { return kFont; }
int16_t DrawString(int16_t x, int16_t, const char*, int, const BitmapFont*) { return x; }
int NextLine(const char*, char** line) {
    *line = nullptr;
    return -1;
}
int TextWidth(const char*, const BitmapFont*) { return 0; }
int LineCount(const char*) { return 0; }
void DrawTextInRect(const Widget*, const char*, uint32_t, int, const BitmapFont*) {}
void DrawTextField(int16_t, int16_t, const BitmapFont*, int, int16_t, uint32_t, const char*, MsgArgs) {}
