// A headless screen, a data folder of the test's own and a trace file, so
// that tests can load a graphics file, draw from it and see the fatal
// error reports it causes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/scratch.h"
#include "platform/host_files.h"
#include "platform/host_input.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"
#include "ui/screen.h"

class GraphicsFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-gfx");
        previousDataDir = host::DataDir();
        host::SetDataDir(dir.string());
        std::string error;
        ASSERT_TRUE(host::OpenTrace(TracePath(), error)) << error;
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        ASSERT_NE(host::DisplayCombinationCode(), 0);
        host::SetVideoMode(0x12);
        SetPaletteRegisters();
        SetColorRegisters();
        ClearScreen(kLightGrey);
        host::ResetInput();
        // Any fatal error report the test causes is closed by this key.
        host::InjectKey(0x1C0D);
    }

    void TearDown() override {
        host::CloseTrace();
        host::ResetInput();
        host::SetDataDir(previousDataDir);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        AppFixture::TearDown();
    }

    void WriteGraphicsFile(const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir / "BRAMBLE.GRP", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string TracePath() const { return (dir / ("trace" + std::to_string(traceIndex) + ".txt")).string(); }

    // The "fatal" lines traced since the last call.
    std::vector<std::string> FatalReports() {
        host::CloseTrace();
        std::vector<std::string> lines;
        {
            std::ifstream in(TracePath());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("fatal ", 0) == 0) lines.push_back(line);
        }
        ++traceIndex;
        std::string error;
        EXPECT_TRUE(host::OpenTrace(TracePath(), error)) << error;
        return lines;
    }

    // Every visible pixel, for before-and-after comparisons.
    static std::vector<uint8_t> Screen() {
        std::vector<uint8_t> pixels;
        pixels.reserve(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels.push_back(static_cast<uint8_t>(GetPixel(x, y)));
        return pixels;
    }

    std::filesystem::path dir;
    std::string previousDataDir;
    int traceIndex = 0;
};

// A record: header then planes, built from one colour per pixel.
inline std::vector<uint8_t> PlanarRecord(int w, int h, const std::vector<uint8_t>& colors) {
    const int rowBytes = (w + 7) / 8;
    std::vector<uint8_t> r(4 + 4 * h * rowBytes, 0);
    r[0] = static_cast<uint8_t>(w), r[1] = static_cast<uint8_t>(w >> 8);
    r[2] = static_cast<uint8_t>(h), r[3] = static_cast<uint8_t>(h >> 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < 4; ++p)
                if (colors[y * w + x] & (1 << p)) r[4 + p * h * rowBytes + y * rowBytes + x / 8] |= 0x80 >> (x % 8);
    return r;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline const std::vector<uint8_t> kEndRecord = {0, 0, 0, 0};
