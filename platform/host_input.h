// Keyboard (BIOS INT 16h) and mouse driver (INT 33h), from the SDL window or
// from an event script.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// --script FILE ("-" standard input), --shots DIR, --no-mouse. A script on
// standard input or a FIFO is read a command at a time as input is asked
// for; a script file is read and checked whole here.
bool LoadScript(const std::string& path, std::string& error);
void SetShotsDir(const std::string& dir);
void SetNoMouse(bool on);

// No operator (the report): every wait for input is answered at once with
// the Enter key, and the console key read returns at once. A program that
// keeps waiting all the same ends after a bounded number of answers.
void SetUnattended(bool on);
bool Unattended();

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

// For tests of the event layer. InjectKey puts a key into the keyboard
// buffer now. InjectMouse queues a mouse state (buttons held, position):
// each wait for input makes the next queued state current, so a press
// followed by a release is seen as a click by the poll after one wait. Longer
// sequences can be given as script text, whose commands run at the
// program's waits as a --script file's do.
void InjectKey(uint16_t code);
void InjectMouse(int buttons, int x, int y);
bool LoadScriptText(const std::string& text, std::string& error);
// Forgets keys, mouse state, the pointer counter and any script.
void ResetInput();

// For the display: the pointer's position while the driver shows it, and
// the window's pending events taken into the keyboard and mouse state.
bool PointerShown(int& x, int& y);
void PumpWindowEvents();

}  // namespace host
