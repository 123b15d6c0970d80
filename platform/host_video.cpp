// The VGA of mode 12h: four bit planes over the 64 KB display window, the
// palette and colour registers, and the frame shown in the SDL window or
// kept headless.
#include "platform/host_video.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/host_frame_timer.h"
#include "platform/host_input.h"
#include "platform/host_png.h"
#include "platform/host_pointer.h"
#include "platform/host_sdl_window.h"

namespace host {
namespace {

// Holds the emulated display memory and colour registers, and turns them into RGB frames for the
// window or for screenshots. Drawing code writes to the planes and calls DisplayTouched; the frame
// timer then decides in WorkTick or PresentBeforeWait whether a frame is due. ShowNow composes and
// shows it, and `showing` keeps that from nesting. Drawing that has been put off is run through
// pendingDrawing before the planes are read here. Without a window the planes work the same, and
// only the showing is skipped.
constexpr int kTextMode = 3;
constexpr int kGraphicsMode = 0x12;
constexpr int kVgaColorDisplay = 8;
constexpr int kNoDisplay = 0;
constexpr int kPaletteRegisters = 17;
constexpr int kColorRegisters = 256;
constexpr unsigned kTicksPerClockRead = 16;  // work calls between two looks at the clock

std::array<std::array<uint8_t, kPlaneSize>, 4> planes{};
std::array<uint8_t, kPaletteRegisters> palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
std::array<std::array<uint8_t, 3>, kColorRegisters> colorRegisters{};
DisplayKind displayKind = DisplayKind::Sdl;
int displayScale = 2;
int videoMode = kTextMode;
FrameTimer frames(SteadyMicros);
unsigned workTicks = 0;
bool showing = false;
void (*pendingDrawing)() = nullptr;
std::FILE* frameLog = nullptr;
bool frameLogChecked = false;

// Scales 0..63 to 0..255; adding 31 rounds to the nearest value. 63 gives 255, and 32 gives (8160
// + 31) / 63 = 130.
uint8_t To8Bit(uint8_t v6) { return uint8_t(((v6 & 0x3F) * 255 + 31) / 63); }

void DrawPending() {
    if (pendingDrawing) pendingDrawing();
}

void ShowNow() {
    // ComposeFrame runs the pending drawing, which may report a touched display and lead back
    // here; the flag ends that loop.
    if (showing) return;
    showing = true;
    static std::vector<uint8_t> rgb;
    ComposeFrame(rgb);
    sdl::Show(rgb.data());
    frames.Shown();
    LogFrameEvent("frame");
    showing = false;
}

}  // namespace

void ConfigureDisplay(DisplayKind kind, int scale) {
    displayKind = kind;
    displayScale = scale < 1 ? 1 : scale;
}

int DisplayCombinationCode() {
    if (displayKind == DisplayKind::Headless) return kVgaColorDisplay;
    std::string why;
    // A successful check leaves SDL's video started, and the later Open builds on it.
    if (sdl::VideoReachable(why)) return kVgaColorDisplay;
    std::fprintf(stderr, "tov: no display can be opened (%s); use --display headless to run without a window\n",
                 why.c_str());
    return kNoDisplay;
}

void SetVideoMode(int mode) {
    videoMode = mode;
    // Every mode call clears the screen, even one that sets the current mode again.
    for (auto& plane : planes) plane.fill(0);
    if (mode == kGraphicsMode && displayKind == DisplayKind::Sdl) {
        std::string error;
        // A failed open is only reported: the mode stays set and drawing goes on without a window.
        if (!sdl::Open(displayScale, error)) std::fprintf(stderr, "tov: %s\n", error.c_str());
    } else if (sdl::IsOpen()) {
        sdl::Close();
    }
}

int VideoMode() { return videoMode; }

void SetPaletteRegisters(const uint8_t registers[17]) {
    for (int i = 0; i < kPaletteRegisters; ++i) palette[i] = registers[i];
}

void SetColorRegisters(int first, int count, const uint8_t* rgb) {
    for (int i = 0; i < count; ++i) {
        const int reg = first + i;
        // A range that runs past the end is stored as far as it fits: first 250 with count 10
        // fills registers 250 to 255.
        if (reg < 0 || reg >= kColorRegisters) break;
        for (int c = 0; c < 3; ++c) colorRegisters[reg][c] = uint8_t(rgb[i * 3 + c] & 0x3F);
    }
}

// The plane number wraps, so 4 means plane 0.
uint8_t* Plane(int p) { return planes[p & 3].data(); }

int PixelAt(int x, int y) {
    DrawPending();
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kPlaneRows) return 0;
    const int offset = y * kPlaneBytesPerRow + (x >> 3);
    // The leftmost pixel is the top bit: x = 10 lies in byte 1 of its row under mask 0x20. If
    // planes 0 and 2 have that bit set, the colour is 1 + 4 = 5.
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    int color = 0;
    for (int p = 0; p < 4; ++p)
        if (planes[p][offset] & bit) color |= 1 << p;
    return color;
}

void ShownColor(int index, uint8_t rgb[3]) {
    // Two lookups: the palette turns the 4-bit colour into a register number, and that register
    // holds the RGB value. A palette byte cannot exceed 255, so it always hits one of the 256
    // registers.
    const auto& reg = colorRegisters[palette[index & 15]];
    for (int c = 0; c < 3; ++c) rgb[c] = To8Bit(reg[c]);
}

void ComposeFrame(std::vector<uint8_t>& rgb) {
    DrawPending();
    std::array<std::array<uint8_t, 3>, 16> shown{};
    // The 16 colours are resolved once per frame, so the pixel loop needs just one table lookup
    // per pixel.
    for (int i = 0; i < 16; ++i) ShownColor(i, shown[i].data());
    rgb.resize(size_t(kScreenWidth) * kScreenHeight * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < kScreenHeight; ++y)
        for (int byte = 0; byte < kPlaneBytesPerRow; ++byte) {
            const int offset = y * kPlaneBytesPerRow + byte;
            const unsigned b0 = planes[0][offset], b1 = planes[1][offset], b2 = planes[2][offset],
                           b3 = planes[3][offset];
            for (int bit = 7; bit >= 0; --bit, out += 3) {
                const unsigned color = ((b0 >> bit) & 1) | ((b1 >> bit) & 1) << 1 | ((b2 >> bit) & 1) << 2 |
                                       ((b3 >> bit) & 1) << 3;
                const auto& c = shown[color];
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            }
        }
    int px = 0, py = 0;
    // Drawn into the finished frame only, so the planes and PixelAt never contain the pointer.
    if (PointerShown(px, py)) DrawPointerArrow(rgb.data(), px, py);
}

void SetPendingDrawing(void (*draw)()) { pendingDrawing = draw; }

void DisplayTouched() {
    frames.Changed();
    WorkTick();
}

void WorkTick() {
    // The counter advances only with a window open and no frame in progress; every 16th such call
    // goes on to ask the timer.
    if (!sdl::IsOpen() || showing || ++workTicks % kTicksPerClockRead != 0) return;
    if (sdl::TakeExposed()) frames.Exposed();
    if (!frames.DueWhileWorking()) return;
    // The events taken in may touch the display again: no frame within.
    showing = true;
    PumpWindowEvents();
    showing = false;
    ShowNow();
}

void PresentFrame() {
    if (sdl::IsOpen()) ShowNow();
}

void PresentBeforeWait() {
    if (!sdl::IsOpen()) return;
    // An exposure must reach the timer before it is asked, so that lost window contents count in
    // its answer.
    if (sdl::TakeExposed()) frames.Exposed();
    if (frames.DueBeforeWait()) ShowNow();
}

void LogFrameEvent(const char* kind) {
    // The environment is read on the first call only. If the file cannot be opened, logging stays
    // off without a message.
    if (!frameLogChecked) {
        frameLogChecked = true;
        if (const char* path = std::getenv("TOV_FRAME_LOG"); path && *path) frameLog = std::fopen(path, "w");
    }
    if (frameLog) std::fprintf(frameLog, "%s %lld\n", kind, static_cast<long long>(SteadyMicros()));
}

bool WindowOpen() { return sdl::IsOpen(); }

bool CaptureWindow(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
    if (!sdl::IsOpen()) {
        error = "no window is open";
        return false;
    }
    // sdl::Capture redraws the texture it already has, so the current planes must be put there
    // first.
    ShowNow();
    return sdl::Capture(rgb, width, height, error);
}

bool WriteScreenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> rgb;
    // Composed from the planes, not read from the window, so it works headless and is always 640 x
    // 480 whatever the scale.
    ComposeFrame(rgb);
    return WritePng(path, rgb.data(), kScreenWidth, kScreenHeight, error);
}

}  // namespace host
