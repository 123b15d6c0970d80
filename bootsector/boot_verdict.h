// The verdict on a drive's boot area at START: the findings the disk shows
// to be another formatter's layout or another system's boot program stay
// findings, but are not damage, so such a sector is left as it is.
#pragma once
#include <cstdint>

#include "core/app_record.h"

// The boot-program findings among `findings` (trailers, system names, the
// boot-code marker, and the geometry fields that program's own loader
// reads) when the sector is another system's sound boot sector: it carries
// the 55 AA signature and a sound jump, the disk holds the volume where its
// fields place it, and nothing else in `findings` is damage. 0 otherwise.
// Reads the disk.
uint32_t BootProgramOfAnotherSystem(LogicalDrive* drive, uint32_t findings);

// Scores the drive's `BootStatus` (set by ValidateBootSector) with the
// findings above set aside, and keeps them in the word.
void JudgeBootArea(LogicalDrive* drive);
