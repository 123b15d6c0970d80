// Keyboard and mouse events, the program's own event queue, hot spots.
#pragma once
#include <cstdint>

#include "messages/message.h"

struct AppRecord;

// Key codes the program reacts to.
constexpr uint16_t KeyEsc = 0x011B;
constexpr uint16_t KeyEnter = 0x1C0D;
constexpr uint16_t KeyUp = 0x4800;
constexpr uint16_t KeyDown = 0x5000;
constexpr uint16_t KeyS = 0x1F73;
constexpr uint16_t Key1 = 0x0231, Key2 = 0x0332, Key3 = 0x0433, Key4 = 0x0534, Key5 = 0x0635;
constexpr uint16_t KeyE = 0x1265;
constexpr uint16_t KeyL = 0x266C;
constexpr uint16_t KeyR = 0x1372;
constexpr uint16_t KeyG = 0x2267;
constexpr uint16_t KeyF = 0x2166;
constexpr uint16_t KeyO = 0x186F;
constexpr uint16_t KeySpace = 0x3920;

constexpr uint16_t EventLeftButton = 1;
constexpr uint16_t EventRightButton = 2;

constexpr int16_t kMousePresent = 0x0FFF;
constexpr int kEventQueueSlots = 512;

void InitMouse(AppRecord* app);
void GetMouseInfo(AppRecord* app);
void ShowPointer();
void HidePointer();
void PollMouse(AppRecord* app);
void WaitButtonsReleased(AppRecord* app);

uint16_t NextEvent(AppRecord* app);
// 0, or -1 when the queue is full (511 events).
int PushEvent(AppRecord* app, uint16_t value);
int32_t PopEvent(AppRecord* app);  // -1 when empty
int16_t HitTest(AppRecord* app, const HotSpot* list);
