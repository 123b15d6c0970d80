// Bitmap text: strings, multi-line texts in a rectangle, formatted fields.
#pragma once
#include <cstdint>

#include "messages/message_args.h"

struct Widget;

// A 6-byte header (bytes per row, rows, baseline, advance, first, last) and
// one glyph per character: a width byte then its rows, top row first.
using BitmapFont = uint8_t;
const BitmapFont* StandardFont();

constexpr uint32_t TextCenterX = 0x10000;
constexpr uint32_t TextStack = 0x20000;
constexpr uint32_t TextCenterY = 0x40000;
constexpr uint32_t TextTop = 0x80000;
constexpr uint32_t TextLeft = 0x100000;
constexpr uint32_t TextBackground = 0x200000;
constexpr uint32_t FieldFixedWidth = 0x2000000;

int16_t DrawString(int16_t x, int16_t y, const char* text, int color, const BitmapFont* font);
// Copies the first line into a new string (*line, caller frees with
// FreeGroup); returns the offset of the next line, or -1 when the text is
// empty or begins with a line break.
int NextLine(const char* text, char** line);
int TextWidth(const char* text, const BitmapFont* font);
int LineCount(const char* text);
void DrawTextInRect(const Widget* rect, const char* text, uint32_t flags, int color,
                    const BitmapFont* font);
// Placeholders %c %d %u %ld %s; see the argument kinds.
void DrawTextField(int16_t x, int16_t y, const BitmapFont* font, int color, int16_t width,
                   uint32_t fieldFlags, const char* format, MsgArgs args = {});
