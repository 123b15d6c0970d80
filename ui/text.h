// Bitmap text: strings, multi-line texts in a rectangle, formatted fields.
#pragma once
#include <cstdint>

#include "core/message_args.h"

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
// Expands the placeholders named in `allowed` (of c, d, u, l for %ld, s)
// from typed arguments into `out`, at most capacity - 1 characters. A `%`
// followed by anything else prints nothing and drops both characters; an
// argument of the wrong kind, or a missing one, prints nothing.
void FormatText(char* out, int capacity, const char* format, MsgArgs args, const char* allowed = "cduls");

// Placeholders %c %d %u %ld %s; at most 511 characters.
void DrawTextField(int16_t x, int16_t y, const BitmapFont* font, int color, int16_t width,
                   uint32_t fieldFlags, const char* format, MsgArgs args = {});
