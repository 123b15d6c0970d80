// A headless screen over the application record: mode 12h with the
// program's colours, a known background, the mouse reset, and helpers that
// read the display memory back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/host_input.h"
#include "platform/host_video.h"
#include "support/app_fixture.h"
#include "ui/input.h"
#include "ui/screen.h"

// A rectangle of pixels, edges included; empty when nothing was found.
struct ScreenBox {
    int x1 = 640, y1 = 480, x2 = -1, y2 = -1;
    bool operator==(const ScreenBox&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ScreenBox& b) {
    return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

class HeadlessScreen : public AppFixture {
protected:
    static constexpr int kBackground = 3;

    void SetUp() override {
        AppFixture::SetUp();
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        host::SetNoMouse(false);
        host::ResetInput();
        ASSERT_EQ(DetectVga(), 0);
        SetVideoMode(0x12);
        SetPaletteRegisters();
        SetColorRegisters();
        ClearScreen(kBackground);
        InitMouse(gApp);
    }
    void TearDown() override {
        host::ResetInput();
        AppFixture::TearDown();
    }

    // Every visible pixel, row by row.
    static std::vector<int> Screen() {
        std::vector<int> pixels;
        pixels.reserve(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels.push_back(GetPixel(int16_t(x), int16_t(y)));
        return pixels;
    }
    // Pixels of a colour inside a rectangle, edges included.
    static int Count(int color, int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 479) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += GetPixel(int16_t(x), int16_t(y)) == color;
        return n;
    }
    using Box = ScreenBox;
    // The smallest rectangle holding every pixel that is not the background.
    static Box Changed() {
        Box b;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (GetPixel(int16_t(x), int16_t(y)) != kBackground) {
                    b.x1 = std::min(b.x1, x);
                    b.y1 = std::min(b.y1, y);
                    b.x2 = std::max(b.x2, x);
                    b.y2 = std::max(b.y2, y);
                }
        return b;
    }
};

