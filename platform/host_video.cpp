// Placeholder definitions so the tree links; replaced by the real display.
#include "platform/host_video.h"

#include <array>

namespace host {
namespace {
std::array<std::array<uint8_t, kPlaneSize>, 4> planes{};
int mode = 3;
}  // namespace
void ConfigureDisplay(DisplayKind, int) {}
int DisplayCombinationCode() { return 8; }
void SetVideoMode(int m) { mode = m; }
int VideoMode() { return mode; }
void SetPaletteRegisters(const uint8_t[17]) {}
void SetColorRegisters(int, int, const uint8_t*) {}
uint8_t* Plane(int p) { return planes[p & 3].data(); }
int PixelAt(int, int) { return 0; }
void ShownColor(int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; }
void DisplayTouched() {}
void PresentFrame() {}
bool WriteScreenshot(const std::string&, std::string& error) {
    error = "not available";
    return false;
}
}  // namespace host
