// Keyboard (BIOS INT 16h) and mouse driver (INT 33h), from the SDL window or
// from an event script.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// --script FILE ("-" standard input), --shots DIR, --no-mouse.
bool LoadScript(const std::string& path, std::string& error);
void SetShotsDir(const std::string& dir);
void SetNoMouse(bool on);

// BIOS keyboard: key waiting? / read key (scan code << 8 | character).
bool KeyWaiting();
uint16_t ReadKey();

// Mouse driver. Reset returns 0 when there is no mouse, else -1 (0xFFFF)
// with the button count.
int MouseReset(int& buttons);
void MouseShow();
void MouseHide();
int MouseShowCounter();  // 0: visible, below 0: hidden
void MousePoll(int& buttons, int& x, int& y);
void MouseInfo(int& version, int& type, int& irq);

// Blocks until input may have changed (a key, a button, a move), presenting
// the frame first. With a script this is where the next command runs; a
// script that has run out ends the process (status 3).
void WaitForInput();

// Text mode: when the script's next command is a key, takes it (shots
// before it are written) and returns true with its code.
bool TakeScriptKey(uint16_t& code);

// For tests of the event layer: queue a key or a mouse state directly.
void InjectKey(uint16_t code);
void InjectMouse(int buttons, int x, int y);
void ResetInput();

}  // namespace host
