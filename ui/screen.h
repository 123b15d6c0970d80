// Video set-up and the screen primitives: clear, line, filled rectangle,
// planar images and saved screen areas.
#pragma once
#include <cstdint>

// PlanarImage: 16-bit width, 16-bit height, then plane 0..3, each h rows of
// ceil(w / 8) bytes, leftmost pixel in the most significant bit.
constexpr uint32_t PlanarImageSize(uint32_t w, uint32_t h) { return 4 + 4 * h * ((w + 7) / 8); }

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

// The colour of one pixel (for tests and screenshots).
int GetPixel(int16_t x, int16_t y);

// Colour indices the interface uses.
constexpr int kBlack = 0, kBlue = 1, kRed = 4, kLightGrey = 7, kDarkGrey = 8, kBrightBlue = 9,
              kLightCyan = 11, kYellow = 14, kWhite = 15;
