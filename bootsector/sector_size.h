// Volumes whose sectors are not 512 bytes (1,024, 2,048 or 4,096, as drives
// of large sectors carry them): known by a BPB whose layout fits its space
// in those units, and left exactly as they are, since every rule, writer
// and the rescue file of this system count in 512-byte sectors.
#pragma once
#include <cstdint>

#include "bootsector/boot_validate.h"
#include "core/app_record.h"

inline constexpr uint32_t kOtherSectorSizes[] = {1024, 2048, 4096};

// The sector size a boot sector gives (1,024, 2,048 or 4,096) when its
// layout in those units fits `spaceBytes`: a cluster size that is a power
// of two, reserved sectors, FATs and root before the clusters within its
// total, the total within the space, FATs that hold its clusters and are
// not much larger, a media byte, and for FAT32 a root cluster inside the
// volume. 0 otherwise: 512, or a field that fits no such layout (damage).
uint32_t OtherSectorSize(const uint8_t* bootSector, uint64_t spaceBytes);

// Whether the first sector of the drive's partition is the boot sector of
// such a volume that fits the partition; it is then in `BootArea` and
// `BootAreaAsFound`. Reads the disk.
bool HoldsVolumeOfOtherSectorSize(LogicalDrive* drive);

// START's word for such a drive: `BootOtherSectorSize` alone, no type and
// no FAT word, so that nothing selects it; message 70 names it with its
// sector size (from the boot sector in `BootArea`).
void LeaveVolumeOfOtherSectorSizeAlone(LogicalDrive* drive);

inline bool IsVolumeOfOtherSectorSize(const LogicalDrive* drive) {
    return (drive->BootStatus & BootOtherSectorSize) != 0;
}
