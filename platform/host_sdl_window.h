// The SDL window that shows the display: opening it only on a real video
// driver, showing frames scaled up, reading its pixels back, and turning its
// events into BIOS key codes and mouse states in 640 x 480 screen pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::sdl {

// True when a real display (x11 or wayland) answers; `why` says what is
// missing otherwise. Never trusts SDL's offscreen or dummy fallback.
bool VideoReachable(std::string& why);

bool Open(int scale, std::string& error);
void Close();
bool IsOpen();

// Shows a 640 x 480 RGB frame scaled up to the window.
void Show(const uint8_t* rgb);
// Reads back what the window shows, at the window's own size.
bool Capture(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);

struct Event {
    enum class Kind { Key, Mouse } kind;
    uint16_t code;  // Key: the BIOS code (closing the window reads as Esc)
    int buttons;    // Mouse: bit 0 left, bit 1 right, bit 2 middle
    int x, y;       // Mouse: screen pixels
};
// Hands each pending window event to `sink`, first waiting up to
// `timeoutMs` for one (0: only what is pending; below 0: until one comes).
// True when any came.
bool Pump(int timeoutMs, const std::function<void(const Event&)>& sink);
// True once after the window was exposed (its contents must be shown again).
bool TakeExposed();

}  // namespace host::sdl
