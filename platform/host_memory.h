// Extended memory above 1 MB (the BIOS size query and block move of INT 15h)
// and the conventional-memory budget that the program's allocations draw on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// INT 15h AX=E801h: kilobytes of extended memory above 1 MB, as a 386 or
// later BIOS reports it, up to the 4 GB that 32-bit addresses reach. By
// default what the host can spare: half its RAM, at most that.
uint32_t ExtendedMemorySizeKb();
void SetReportedExtendedKb(uint32_t kb);  // --xms-kb (clamped to kMaxReportedKb)
// The most a 32-bit address leaves above the first megabyte.
inline constexpr uint32_t kMaxReportedKb = 0xFFFFFFFFu / 1024 - 1024;
// Half the host's RAM, at most kMaxReportedKb.
uint32_t HostSpareKb();

// INT 15h AH=87h block move. `descriptors` is the 64-byte table the program
// built; the arena side's 32-bit linear address is read from it, and the
// conventional side is the host pointer `conventional`. Returns the status
// byte AH: 0 on success, non-zero (carry set) on failure.
uint8_t BlockMove(const uint8_t* descriptors, uint16_t words, void* conventional, bool toExtended);

// The arena itself (for tests and for sizing); linear address 0x100000 is
// byte 0.
uint8_t* ArenaBytes();
size_t ArenaSize();

// Conventional memory: every block the program allocates is charged here.
// Returns false when the budget would be exceeded.
bool ChargeLowMemory(size_t bytes);
void ReleaseLowMemory(size_t bytes);
void SetLowMemoryBudget(size_t bytes);  // --low-kb
size_t LowMemoryInUse();
size_t LowMemoryBudget();

}  // namespace host
