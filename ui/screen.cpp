// Placeholder definitions so the tree links.
#include "ui/screen.h"
int DetectVga() { return 0; }
void SetVideoMode(int) {}
void SetPaletteRegisters() {}
void SetColorRegisters() {}
void ClearScreen(int) {}
void DrawLine(int16_t, int16_t, int16_t, int16_t, int) {}
void FillRect(int16_t, int16_t, int16_t, int16_t, int) {}
void GetImage(int16_t, int16_t, uint16_t, uint16_t, uint8_t*) {}
void PutImage(int16_t, int16_t, const uint8_t*) {}
uint8_t* SaveScreenArea(int16_t, int16_t, int16_t, int16_t) { return nullptr; }
void RestoreScreenArea(int16_t, int16_t, uint8_t*) {}
int GetPixel(int16_t, int16_t) { return 0; }
