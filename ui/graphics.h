// The graphics resource file BRAMBLE.GRP: planar images loaded into one
// extended-memory block at start-up and drawn by number.
#pragma once
#include <cstdint>

struct AppRecord;

struct GraphicEntry {
    uint16_t number;
    uint16_t size;    // record size including the 4-byte header
    uint32_t offset;  // in graphicsBlock
};

int LoadAllGraphics(AppRecord* app);
GraphicEntry* FindGraphic(AppRecord* app, uint16_t number);
int DrawGraphic(AppRecord* app, uint16_t number, int16_t x, int16_t y);
