// The volume boot programs a rebuilt boot area receives, each sized to the
// region of the sector it fills.
#pragma once
#include <cstdint>
#include <span>

// Region sizes in bytes.
constexpr unsigned kDos5ProgramSize = 424;        // 0x3E-0x1E5
constexpr unsigned kWin95ProgramSize = 410;       // 0x3E-0x1D7
constexpr unsigned kWin95TailSize = 11;           // 0x1F1-0x1FB, kind A only
constexpr unsigned kFat32FirstProgramSize = 382;  // 0x5A-0x1D7
constexpr unsigned kFat32ThirdProgramSize = 508;  // third sector 0-0x1FB

std::span<const uint8_t, kDos5ProgramSize> Dos5BootProgram();
// Kind A (jump EB 3C 90): the main part and its last piece at 0x1F1.
std::span<const uint8_t, kWin95ProgramSize> Win95BootProgramA();
std::span<const uint8_t, kWin95TailSize> Win95BootProgramATail();
// Kind B (jump EB 3E 90).
std::span<const uint8_t, kWin95ProgramSize> Win95BootProgramB();
std::span<const uint8_t, kFat32FirstProgramSize> Fat32BootProgramFirst();
std::span<const uint8_t, kFat32ThirdProgramSize> Fat32BootProgramThird();
