// Placeholder definitions so the tree links.
#include "ui/input.h"
#include "app/app_record.h"
void InitMouse(AppRecord*) {}
void GetMouseInfo(AppRecord*) {}
void ShowPointer() {}
void HidePointer() {}
void PollMouse(AppRecord*) {}
void WaitButtonsReleased(AppRecord*) {}
uint16_t NextEvent(AppRecord*) { return KeyEsc; }
int PushEvent(AppRecord*, uint16_t) { return -1; }
int32_t PopEvent(AppRecord*) { return -1; }
int16_t HitTest(AppRecord*, const HotSpot*) { return -1; }
