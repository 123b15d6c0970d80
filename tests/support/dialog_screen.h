// What a dialog test feeds a dialog and reads off the headless screen: the
// queued keys and clicks, blocks of pixels, and pictures of the graphics
// file as drawn alone.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"

// A key, or a click at (x, y).
struct DialogEvent {
    uint16_t code;
    int16_t x = 0, y = 0;
};

// Queues the events for the dialog's next run; a click also sets the
// pointer's position (clicks come from the queue, one position per run).
inline void QueueDialogEvents(const std::vector<DialogEvent>& events) {
    for (const DialogEvent& e : events) {
        EXPECT_EQ(PushEvent(gApp, e.code), 0);
        if (e.code == EventLeftButton) gApp->mouseX = e.x, gApp->mouseY = e.y;
    }
}

// The colours of a block of the screen, row by row.
inline std::vector<int> ScreenPixels(int x, int y, int w, int h) {
    std::vector<int> v;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) v.push_back(GetPixel(int16_t(x + i), int16_t(y + j)));
    return v;
}

// Width and height of a picture of the graphics file.
inline std::array<int, 2> PictureSize(uint16_t image) {
    const GraphicEntry* e = FindGraphic(gApp, image);
    EXPECT_NE(e, nullptr);
    uint8_t header[4] = {};
    if (e) {
        EXPECT_EQ(MoveExt(gApp, header, gApp->graphicsBlock, 4, e->offset, FromExt), 0);
    }
    return {Get16(header, 0), Get16(header, 2)};
}

// The picture as drawn alone at (x, y) on a cleared screen.
inline std::vector<int> DrawnAlone(uint16_t image, int x, int y) {
    const auto [w, h] = PictureSize(image);
    ClearScreen(kBlack);
    EXPECT_EQ(DrawGraphic(gApp, image, int16_t(x), int16_t(y)), 0);
    return ScreenPixels(x, y, w, h);
}
