// Video set-up and the screen primitives: clear, line, filled rectangle,
// planar images and saved screen areas.
#pragma once
#include <cstdint>

#include "ui/planar_image_layout.h"

// The bytes a saved area of x2 - x1 - 1 columns and y2 - y1 rows takes.
constexpr uint32_t SaveAreaSize(int w, int h) { return uint32_t(h) * ((uint32_t(w) >> 3) + 1) * 4 + 4; }

int DetectVga();
void SetVideoMode(int mode);
void SetPaletteRegisters();
void SetColorRegisters();
void ClearScreen(int color);

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int color);
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int color);
void GetImage(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t* image);
void PutImage(int16_t x, int16_t y, const uint8_t* image);
// Null when the memory cannot be had (message 23 has been shown).
uint8_t* SaveScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void RestoreScreenArea(int16_t x, int16_t y, uint8_t* image);

// One pixel; the colour of one pixel (tests and screenshots).
void PutPixel(int16_t x, int16_t y, int color);
int GetPixel(int16_t x, int16_t y);
// Eight pixels of one row from (x, y) rightwards: the set bits of `bits`
// (most significant leftmost) take the colour, the others are left alone.
void PutGlyphRow(int16_t x, int16_t y, uint8_t bits, int color);

// Holds back a drawing: `draw` runs before any other screen operation and
// before the platform composes a frame or reads a pixel, so every picture
// anyone sees is the same as if it had been drawn now. One drawing is held
// at a time; holding another (or null) first does the one held.
void HoldBackDrawing(void (*draw)());

// Colour indices the interface uses.
constexpr int kBlack = 0, kBlue = 1, kRed = 4, kLightGrey = 7, kDarkGrey = 8, kBrightBlue = 9,
              kLightCyan = 11, kYellow = 14, kWhite = 15;
