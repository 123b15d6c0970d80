// Stub definitions so the tree links; replaced by the loader.
#include "ui/graphics.h"

int LoadAllGraphics(AppRecord*) { return -1; }
GraphicEntry* FindGraphic(AppRecord*, uint16_t) { return nullptr; }
int DrawGraphic(AppRecord*, uint16_t, int16_t, int16_t) { return -1; }
