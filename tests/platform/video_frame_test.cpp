// The headless display: colour registers as shown, the pointer drawn over
// the frame but never into the display memory, and screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/host_input.h"
#include "platform/host_png.h"
#include "platform/host_video.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Sets display memory, palette and colour registers, composes a frame from them and checks the RGB
// result, with and without the mouse pointer. SetUp enters mode 0x12 and gives all sixteen colours
// the same grey, so the empty screen is plain and the black and white of the pointer stand out. A
// pixel's colour goes through the palette register to a colour register and is then widened to
// eight bits. ComposeFrame, ShownColor and WriteScreenshot have to agree on that path.
class VideoFrame : public testing::Test {
protected:
    void SetUp() override {
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        host::SetNoMouse(false);
        host::ResetInput();
        ASSERT_EQ(host::DisplayCombinationCode(), 8);
        host::SetVideoMode(0x12);
        const uint8_t palette[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        host::SetPaletteRegisters(palette);
        const uint8_t grey[3] = {40, 40, 40};
        for (int i = 0; i < 16; ++i) host::SetColorRegisters(i, 1, grey);
        int buttons = 0;
        host::MouseReset(buttons);
    }
    void TearDown() override { host::ResetInput(); }
    // The frame is stored row by row, 640 pixels wide with three bytes each, so (1, 2) starts at
    // byte 3843. The position is not checked, so it must lie on the screen.
    static std::vector<int> At(const std::vector<uint8_t>& rgb, int x, int y) {
        const uint8_t* p = rgb.data() + (y * 640 + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(VideoFrame, SixBitValuesAreShownRounded) {
    struct Case {
        uint8_t v6, v8;
    };
    // The shown value is v * 255 / 63 rounded to nearest: 40 gives 161.9 and so 162. Shifting left
    // by two would give only 252 for 63.
    for (Case c : {Case{0, 0}, Case{1, 4}, Case{21, 85}, Case{40, 162}, Case{42, 170}, Case{62, 251}, Case{63, 255}}) {
        const uint8_t rgb[3] = {c.v6, c.v6, c.v6};
        host::SetColorRegisters(7, 1, rgb);
        uint8_t shown[3];
        host::ShownColor(7, shown);
        EXPECT_EQ(shown[0], c.v8) << int(c.v6);
    }
}

TEST_F(VideoFrame, ThePaletteRegistersChooseTheColourRegister) {
    const uint8_t blue[3] = {0, 0, 63};
    host::SetColorRegisters(12, 1, blue);
    uint8_t palette[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Colour 3 now leads to register 12, which is blue. Register 3 is still grey, so skipping the
    // palette step would show 162, 162, 162.
    palette[3] = 12;
    host::SetPaletteRegisters(palette);
    uint8_t shown[3];
    host::ShownColor(3, shown);
    EXPECT_EQ((std::vector<int>{shown[0], shown[1], shown[2]}), (std::vector<int>{0, 0, 255}));
}

TEST_F(VideoFrame, ThePointerIsOverTheFrameOnlyWhileShown) {
    std::vector<uint8_t> plain;
    host::ComposeFrame(plain);
    host::InjectMouse(0, 100, 50);
    host::WaitForInput();  // the injected position becomes current
    host::MouseShow();
    std::vector<uint8_t> shown;
    host::ComposeFrame(shown);
    // The pointer's position is its tip, which is black; white filling begins further in, and the
    // pixel to the left keeps the background.
    EXPECT_EQ(At(shown, 100, 50), (std::vector<int>{0, 0, 0})) << "the arrow's tip";
    EXPECT_EQ(At(shown, 101, 52), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(At(shown, 99, 50), At(plain, 99, 50));
    EXPECT_EQ(host::PixelAt(100, 50), 0) << "the display memory is untouched";
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = host::Plane(p);
        EXPECT_TRUE(std::all_of(plane, plane + host::kPlaneSize, [](uint8_t b) { return b == 0; }));
    }
    host::MouseHide();
    std::vector<uint8_t> hidden;
    host::ComposeFrame(hidden);
    EXPECT_EQ(hidden, plain);
}

TEST_F(VideoFrame, ThePointerIsClippedAtTheScreenEdge) {
    // Only the tip fits on the screen here. The rest of the arrow has to be cut off, as drawing it
    // would run past the end of the frame.
    host::InjectMouse(0, 639, 479);
    host::WaitForInput();
    host::MouseShow();
    std::vector<uint8_t> rgb;
    host::ComposeFrame(rgb);
    EXPECT_EQ(At(rgb, 639, 479), (std::vector<int>{0, 0, 0}));
}

TEST_F(VideoFrame, ScreenshotIsWhatIsShownAndFailuresNameTheFile) {
    // The top bit of a byte is its leftmost pixel, and plane 0 holds the bit worth 1.
    host::Plane(0)[0] = 0x80;  // pixel (0, 0) has colour 1
    const uint8_t blue[3] = {0, 0, 42};
    host::SetColorRegisters(1, 1, blue);
    const fs::path file = ScratchFile("video-frame-shot", ".png", TOV_BINARY_DIR);
    std::string error;
    ASSERT_TRUE(host::WriteScreenshot(file.string(), error)) << error;
    std::vector<uint8_t> rgb, frame;
    int w = 0, h = 0;
    ASSERT_TRUE(host::ReadPng(file.string(), rgb, w, h, error)) << error;
    host::ComposeFrame(frame);
    EXPECT_EQ(rgb, frame);
    EXPECT_EQ(At(rgb, 0, 0), (std::vector<int>{0, 0, 170}));
    // The folder is not created, so the file cannot be opened for writing.
    const std::string bad = (ScratchFile("no-such-folder", "", TOV_BINARY_DIR) / "x.png").string();
    EXPECT_FALSE(host::WriteScreenshot(bad, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    fs::remove(file);
}

TEST_F(VideoFrame, ModeSetClearsTheDisplayMemory) {
    host::Plane(3)[100] = 0xFF;
    host::SetVideoMode(0x12);
    // The plane pointer is asked for again after the mode set and not kept from before.
    EXPECT_EQ(host::Plane(3)[100], 0);
    EXPECT_EQ(host::VideoMode(), 0x12);
    host::SetVideoMode(3);
    EXPECT_EQ(host::VideoMode(), 3);
}

}  // namespace
