// Running numbers of long scans (directories and files counted so far):
// drawn exactly as a text field, but held back until something else draws
// or a frame is shown, so a number that changes with every entry costs one
// drawing per shown frame instead of one per entry.
#pragma once
#include <cstdint>

#include "ui/text.h"

// Draws `number` as DrawTextField (x, y, font, colour, width,
// FieldFixedWidth, "%ld", number) would; a number whose glyphs could reach
// outside its cleared band is drawn at once.
void DrawRunningNumber(int16_t x, int16_t y, const BitmapFont* font, int color, int16_t width, int32_t number);
