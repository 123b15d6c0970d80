// Opens the display as the program does, draws a fixed picture, and then:
//   --shot FILE      writes the frame as a PNG;
//   --compare FILE   checks that every window pixel shows the pixel of the
//                    frame in FILE at the window's scale;
//   --events N       prints each key ("key 0xHHHH") and each new button
//                    press ("button B at X Y") until Esc or N events.
// Used by tests/e2e/xvfb_window.sh. Every wait is bounded.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "platform/host_input.h"
#include "platform/host_png.h"
#include "platform/host_video.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// Runs the display code from start to end outside the test framework, so that a script can look at
// a real window. The main function configures the display, sets the mode and colours, draws the
// picture, presents it, and then does the shot, the comparison and the event echo in that order. A
// failed shot or comparison makes the exit status 1 but does not stop the later steps. The event
// loop gives up after this many waits, about two minutes at most.
constexpr int kMaxWaits = 240;  // a wait lasts at most half a second

void DrawPicture() {
    ClearScreen(kLightGrey);
    // Sixteen bars, one per colour, 37 pixels apart: the first starts at x = 20 and the last at
    // 575, ending at 605.
    for (int i = 0; i < 16; ++i) FillRect(int16_t(20 + i * 37), 20, int16_t(20 + i * 37 + 30), 80, i);
    Widget box{};
    InitMessageBoxWidget(&box);
    box.x1 = 200;
    box.y1 = 150;
    box.x2 = 440;
    box.y2 = 260;
    DrawWidget(&box);
    // Drawn after the box, because the box would otherwise cover the text.
    DrawTextInRect(&box, "The quick brown fox\njumps over the lazy dog.\n0123456789 !\"#$%&'()*+,-./\n:;<=>?@[\\]^_`{|}~",
                   TextCenterX | TextStack, kBlack, StandardFont());
    // The top end moves right while the bottom end moves left, so the lines cross and cover many
    // slopes in both directions.
    for (int x = 0; x < 640; x += 3) DrawLine(int16_t(x), 300, int16_t(639 - x), 470, x % 16);
}

int Compare(const std::string& file, int scale) {
    std::vector<uint8_t> frame, window;
    int fw = 0, fh = 0, ww = 0, wh = 0;
    std::string error;
    // The window is captured only if the file could be read, so error describes the step that
    // failed.
    if (!host::ReadPng(file, frame, fw, fh, error) || !host::CaptureWindow(window, ww, wh, error)) {
        std::printf("compare failed: %s\n", error.c_str());
        return 1;
    }
    if (fw != 640 || fh != 480 || ww != fw * scale || wh != fh * scale) {
        std::printf("compare failed: window %dx%d, frame %dx%d, scale %d\n", ww, wh, fw, fh, scale);
        return 1;
    }
    // Dividing by the scale maps a block of window pixels to one frame pixel: at scale 2, columns
    // 6 and 7 both belong to frame column 3. The size check above keeps these indexes inside both
    // buffers.
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x)
            for (int c = 0; c < 3; ++c)
                if (window[(size_t(y) * ww + x) * 3 + c] != frame[(size_t(y / scale) * fw + x / scale) * 3 + c]) {
                    std::printf("compare failed: window pixel %d,%d differs from frame pixel %d,%d\n", x, y,
                                x / scale, y / scale);
                    return 1;
                }
    std::printf("window %dx%d shows the frame\n", ww, wh);
    return 0;
}

void EchoEvents(AppRecord* app, int limit) {
    int events = 0, lastButtons = 0;
    // Only an idle pass counts as a wait, so a run of events does not use up the allowance.
    for (int waits = 0; events < limit && waits < kMaxWaits;) {
        if (host::KeyWaiting()) {
            const uint16_t key = host::ReadKey();
            std::printf("key 0x%04X\n", key);
            std::fflush(stdout);
            ++events;
            if (key == KeyEsc) return;
            continue;
        }
        PollMouse(app);
        // Keeps the buttons that are down now and were not at the last poll. Going from 1 to 3
        // gives 2, while a held button gives 0 and prints nothing. The line printed shows the full
        // state, here 3.
        const int pressed = app->mouseButtons & ~lastButtons;
        lastButtons = app->mouseButtons;
        if (pressed) {
            std::printf("button %d at %d %d\n", app->mouseButtons, app->mouseX, app->mouseY);
            std::fflush(stdout);
            ++events;
            continue;
        }
        host::WaitForInput();
        ++waits;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string display = "sdl", shot, compare;
    int scale = 2, events = 0;
    // Arguments are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--display") display = value;
        else if (name == "--scale") scale = std::atoi(value.c_str());
        else if (name == "--shot") shot = value;
        else if (name == "--compare") compare = value;
        else if (name == "--events") events = std::atoi(value.c_str());
    }
    host::ConfigureDisplay(display == "headless" ? host::DisplayKind::Headless : host::DisplayKind::Sdl, scale);
    gApp = StaticAppRecord();
    if (DetectVga() != 0) {
        std::printf("no display\n");
        return 1;
    }
    // The mode set clears the display memory, so it has to come before the drawing.
    SetVideoMode(0x12);
    SetPaletteRegisters();
    SetColorRegisters();
    InitMouse(gApp);
    DrawPicture();
    // The comparison captures the window, so the picture must have been presented first.
    host::PresentFrame();
    int status = 0;
    std::string error;
    if (!shot.empty() && !host::WriteScreenshot(shot, error)) {
        std::printf("shot failed: %s\n", error.c_str());
        status = 1;
    }
    if (!compare.empty() && Compare(compare, scale) != 0) status = 1;
    std::printf("ready\n");
    // Flushed so that a script reading through a pipe sees the line before the event loop starts,
    // and knows it can send input.
    std::fflush(stdout);
    if (events > 0) EchoEvents(gApp, events);
    SetVideoMode(3);
    return status;
}
