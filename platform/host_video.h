// The VGA: video BIOS services and the planar display memory of mode 12h.
// The program draws straight into the four planes; the platform shows them in
// an SDL window or keeps them in a headless frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kPlaneBytesPerRow = 80;
constexpr int kPlaneRows = 819;           // the 64 KB window
constexpr int kPlaneSize = 65536;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

enum class DisplayKind { Sdl, Headless };

// Machine set-up (from --display and --scale).
void ConfigureDisplay(DisplayKind kind, int scale);

// INT 10h AX=1A00h: the active display code (8: VGA with colour monitor), or
// 0 when no display can be opened. Opens the headless frame or checks that a
// real video driver is reachable.
int DisplayCombinationCode();

// INT 10h AH=00h: mode 0x12 opens the window, mode 3 closes it.
void SetVideoMode(int mode);
int VideoMode();

// INT 10h AX=1002h: the 17 palette registers (16 colours and the border).
void SetPaletteRegisters(const uint8_t registers[17]);
// INT 10h AX=1012h: colour registers, three 6-bit values each.
void SetColorRegisters(int first, int count, const uint8_t* rgb);

// Plane p (0-3) of the display memory, kPlaneSize bytes.
uint8_t* Plane(int p);

// The colour index of a visible pixel, from the planes.
int PixelAt(int x, int y);
// The 8-bit RGB that colour index i is shown with (palette then registers).
void ShownColor(int index, uint8_t rgb[3]);

// Called by drawing code after it changed the display memory: the window
// is refreshed at most about 60 times a second while the program draws.
void DisplayTouched();
// Called by the disk and extended-memory services: while the program works,
// the window shows a changed picture at most every 16 ms and some frame at
// least every 50 ms, and its events are taken in.
void WorkTick();
// Shows the frame now.
void PresentFrame();
// The program is about to wait for input: shows the frame when the picture
// changed or the window was exposed since the last one.
void PresentBeforeWait();
// Drawing held back by the program: done before any frame is composed or
// any pixel is read from here (null: none).
void SetPendingDrawing(void (*draw)());
// With TOV_FRAME_LOG=FILE in the environment, one line per shown frame and
// per wait for input ("frame T", "wait T", "wake T", microseconds): for
// measuring how often long work is seen to move.
void LogFrameEvent(const char* kind);

// Writes what the operator sees (the pointer included) as a PNG.
bool WriteScreenshot(const std::string& path, std::string& error);

// What the operator sees: 640 x 480 RGB, the pointer drawn over the frame
// while it is shown.
void ComposeFrame(std::vector<uint8_t>& rgb);
// The window's own pixels at its size (the window must be open), for
// checking that it shows the composed frame.
bool CaptureWindow(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);
bool WindowOpen();

}  // namespace host
