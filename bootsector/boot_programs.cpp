// The assembled volume boot programs, carried as data.
#include "bootsector/boot_programs.h"

#include "boot_dos5.inc"
#include "boot_fat32.inc"
#include "boot_fat32_third.inc"
#include "boot_win95a.inc"
#include "boot_win95b.inc"
#include "core/boot_sector_layout.h"

namespace {
// Kind A is assembled as one block from 0x3E to the trailer.
constexpr unsigned kWin95ABlockSize = kBsTrailer - kBs16BootCode;
// Offset of the tail inside the array: its position in the sector less the 0x3E bytes that precede
// the block.
constexpr unsigned kWin95ATailInBlock = kBsDosMsdosSysName - kBs16BootCode;
}  // namespace

// The accessors below build fixed-size spans from raw pointers, which check nothing at run time.
// These assertions tie each array to its span, so a program of another length stops the build.
static_assert(sizeof(boot_dos5) == kDos5ProgramSize);
static_assert(sizeof(boot_win95a) == kWin95ABlockSize);
static_assert(kWin95ATailInBlock + kWin95TailSize == kWin95ABlockSize);
static_assert(sizeof(boot_win95b) == kWin95ProgramSize);
static_assert(sizeof(boot_fat32) == kFat32FirstProgramSize);
static_assert(sizeof(boot_fat32_third) == kFat32ThirdProgramSize);
// Each of these three programs ends exactly where the system file names begin, so writing one at
// its code offset leaves the names intact.
static_assert(kBs16BootCode + kDos5ProgramSize == kBsDosIoSysName);
static_assert(kBs16BootCode + kWin95ProgramSize == kBsWinIoSysName);
static_assert(kBs32BootCode + kFat32FirstProgramSize == kBsWinIoSysName);
// This program fills its sector from offset 0 up to the trailer.
static_assert(kFat32ThirdProgramSize == kBsTrailer);

// The spans view static arrays: nothing is copied, and the caller has nothing to free.
std::span<const uint8_t, kDos5ProgramSize> Dos5BootProgram() {
    return std::span<const uint8_t, kDos5ProgramSize>(boot_dos5, kDos5ProgramSize);
}
std::span<const uint8_t, kWin95ProgramSize> Win95BootProgramA() {
    // Covers only the head of the longer block; Win95BootProgramATail supplies its end.
    return std::span<const uint8_t, kWin95ProgramSize>(boot_win95a, kWin95ProgramSize);
}
std::span<const uint8_t, kWin95TailSize> Win95BootProgramATail() {
    return std::span<const uint8_t, kWin95TailSize>(boot_win95a + kWin95ATailInBlock, kWin95TailSize);
}
std::span<const uint8_t, kWin95ProgramSize> Win95BootProgramB() {
    return std::span<const uint8_t, kWin95ProgramSize>(boot_win95b, kWin95ProgramSize);
}
std::span<const uint8_t, kFat32FirstProgramSize> Fat32BootProgramFirst() {
    return std::span<const uint8_t, kFat32FirstProgramSize>(boot_fat32, kFat32FirstProgramSize);
}
std::span<const uint8_t, kFat32ThirdProgramSize> Fat32BootProgramThird() {
    return std::span<const uint8_t, kFat32ThirdProgramSize>(boot_fat32_third, kFat32ThirdProgramSize);
}
