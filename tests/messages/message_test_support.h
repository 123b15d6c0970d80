// Shared set-up of the message tests: a headless screen, and a message base
// installed straight into extended memory from texts given by the test.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message_base.h"
#include "platform/host_input.h"
#include "platform/host_video.h"
#include "support/app_fixture.h"
#include "ui/input.h"
#include "ui/screen.h"

// Brings up a headless 640 by 480 screen around each test and takes it down again. A test may call
// InstallTexts to fill extended memory and the index that points into it, draw, and compare Screen
// snapshots taken before and after. Both halves work on the shared gApp, so the base fixture is
// set up first and torn down last.
class ScreenFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        gApp->freeExtKb = 1024;
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
        ASSERT_EQ(DetectVga(), 0);
        SetVideoMode(0x12);
        SetPaletteRegisters();
        SetColorRegisters();
        ClearScreen(3);
        host::ResetInput();
        InitMouse(gApp);
    }
    void TearDown() override {
        RemoveKeptBox(gApp);
        // A nonzero handle means InstallTexts reserved a block; tests that install no texts skip
        // this.
        if (gApp->messageBlock) ReleaseExtBlock(gApp, &gApp->messageBlock);
        host::ResetInput();
        AppFixture::TearDown();
    }

    // Every number gets "text N" unless `texts` gives it another; the texts
    // go to extended memory as the loader leaves them (even lengths).
    void InstallTexts(const std::map<int, std::string>& texts) {
        std::vector<std::string> all(kMessageCount);
        uint32_t total = 0;
        for (int n = 0; n < kMessageCount; ++n) {
            auto it = texts.find(n);
            all[n] = it != texts.end() ? it->second : "text " + std::to_string(n);
            // Rounds up to even: 5 bytes count as 6, while 6 stay 6. This must match the padding
            // below, or the block size and offsets disagree.
            total += (uint32_t(all[n].size()) + 1) & ~1u;
        }
        // The added 1 covers the remainder of the division: 2500 bytes give 3 KB.
        int handle = ReserveExtBlock(gApp, uint16_t(total / 1024 + 1));
        ASSERT_GT(handle, 0);
        gApp->messageBlock = uint16_t(handle);
        ASSERT_EQ(AllocGroup({Slot(gApp->messageIndex, kMessageIndexSize)}), 0);
        uint32_t offset = 0;
        for (int n = 0; n < kMessageCount; ++n) {
            std::vector<uint8_t> bytes(all[n].begin(), all[n].end());
            if (bytes.size() & 1) bytes.push_back(0);
            uint8_t* rec = gApp->messageIndex + n * kMessageIndexRecord;
            Put16(rec, kMiNumber, uint16_t(n));
            // The stored length includes the padding zero of an odd text.
            Put16(rec, kMiLength, uint16_t(bytes.size()));
            Put32(rec, kMiOffset, offset);
            // An empty text moves nothing; its record has length 0 and shares its offset with the
            // next one.
            if (!bytes.empty()) ASSERT_EQ(MoveExt(gApp, bytes.data(), gApp->messageBlock, uint32_t(bytes.size()), offset, ToExt), 0);
            offset += uint32_t(bytes.size());
        }
    }

    // Row by row, so pixel (10, 2) is at index 2 * 640 + 10 = 1290.
    static std::vector<int> Screen() {
        std::vector<int> pixels;
        pixels.reserve(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels.push_back(GetPixel(int16_t(x), int16_t(y)));
        return pixels;
    }
};
