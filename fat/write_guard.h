// The refusal every STEP 4 and STEP 5 writer makes before it writes: an area
// that holds the boot sector of another FAT volume is never written.
#pragma once
#include <cstdint>

struct LogicalDrive;

// True (after message 74) when partition-relative sectors first .. first +
// count - 1 of the drive hold the boot sector of another FAT volume where a
// volume may start, and when they could not be looked at (the allocation
// has said so); nothing may then be written there.
bool AreaHoldsOtherVolume(LogicalDrive* drive, uint32_t first, uint32_t count);
