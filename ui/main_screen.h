// The wizard's main screen: two pictures, the identification lines and the
// seven picture buttons.
#pragma once
#include <cstdint>

#include "messages/message.h"

struct AppRecord;

struct WizardButton {
    int16_t x, y;
    uint16_t upImage, downImage;
    uint16_t key;
};
// Codes 0-6 (START, STEP 1-5, restart); ended by a row whose x is -1.
extern const WizardButton WizardButtons[8];
constexpr int kWizardButtonCount = 7;
constexpr int kMainHotSpots = 10;

void DrawMainScreen(AppRecord* app, HotSpot* hotSpots);
