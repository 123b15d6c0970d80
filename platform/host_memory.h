// Extended memory above 1 MB (BIOS INT 15h functions 88h and 87h) and the
// conventional-memory budget that the program's allocations draw on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// INT 15h AH=88h: kilobytes of extended memory the BIOS reports.
uint16_t ExtendedMemorySizeKb();
void SetReportedExtendedKb(uint32_t kb);  // --xms-kb (clamped to 65535)

// INT 15h AH=87h block move. `descriptors` is the 64-byte table the program
// built; the arena side's 24-bit linear address is read from it, and the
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
