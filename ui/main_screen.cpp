// Stub definitions so the tree links; replaced by the main screen.
#include "ui/main_screen.h"

#include "ui/input.h"

const WizardButton WizardButtons[8] = {
    {18, 390, 0, 1, KeyS},    {105, 390, 2, 3, Key1},  {192, 390, 4, 5, Key2},
    {279, 390, 6, 7, Key3},   {366, 390, 8, 9, Key4},  {453, 390, 10, 11, Key5},
    {540, 390, 12, 13, KeyE}, {-1, -1, 0, 0, 0},
};

void DrawMainScreen(AppRecord*, HotSpot*) {}
