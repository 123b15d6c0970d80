// Placeholder definitions so the tree links; replaced by the real input.
#include "platform/host_input.h"

#include "platform/host_exit.h"

namespace host {
bool LoadScript(const std::string&, std::string&) { return true; }
void SetShotsDir(const std::string&) {}
void SetNoMouse(bool) {}
bool KeyWaiting() { return false; }
uint16_t ReadKey() { return 0x011B; }
int MouseReset(int& buttons) {
    buttons = 2;
    return -1;
}
void MouseShow() {}
void MouseHide() {}
int MouseShowCounter() { return -1; }
void MousePoll(int& buttons, int& x, int& y) { buttons = x = y = 0; }
void MouseInfo(int& version, int& type, int& irq) { version = type = irq = 0; }
void WaitForInput() { Exit(3); }
bool TakeScriptKey(uint16_t&) { return false; }
void InjectKey(uint16_t) {}
void InjectMouse(int, int, int) {}
void ResetInput() {}
}  // namespace host
