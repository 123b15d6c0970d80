// The read of one partition sector, by absolute sector or at head 0, sector 1
// of a cylinder; a failed read sets PartUnreadable in the status.
#pragma once
#include <cstdint>

#include "core/app_record.h"

// The partition sector at head 0, sector 1 of `cylinder`, and the one at
// absolute sector `lba`.
int ReadPartitionSector(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint16_t cylinder);
int ReadPartitionSectorAt(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint32_t lba);
