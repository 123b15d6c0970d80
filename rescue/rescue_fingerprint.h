// The disk's fingerprint in a rescue file: the first sectors of the drive's
// data area, which no step writes, named by where they lie and summed with
// a CRC-32. A copy of the disk, or a second disk formatted alike, shows the
// same tables and boot sector but not the same data.
#pragma once
#include <cstdint>
#include <functional>

#include "rescue/rescue_read.h"

struct LogicalDrive;

// Reads one absolute sector of the drive's disk into 512 bytes; false when
// it cannot be read.
using AbsoluteSectorReader = std::function<bool(uint32_t lba, uint8_t* sector)>;

// Fills the fingerprint fields of an extension (kRxExtras bytes) from the
// drive as it is on the disk now: up to kRxFpMaxSectors readable sectors
// from its first data cluster on, inside its partition, leaving out every
// sector of its `ExtraSectors` list.
void FillRescueFingerprint(LogicalDrive* drive, uint8_t* extension);

enum class FingerprintCheck {
    Matches,     // the disk shows every sector the file names, as it was
    Differs,     // a sector differs: another disk, or one written since
    Unreadable,  // a named sector cannot be read
    Absent,      // the file records none (an older file, or no data area)
};

// Compares a file's fingerprint with what `read` finds on the disk.
FingerprintCheck CheckRescueFingerprint(const uint8_t* extension, const RescueShape& shape,
                                        const AbsoluteSectorReader& read);
