// The drive's place on its disk, from the entry the sector mapping uses.
#include "disk/volume_place.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/chs.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/fat_boot_sign.h"
#include "memory/alloc.h"

namespace {

// Turns a drive's partition entry into an absolute start and length, and answers range questions
// from that. DriveVolumePlace does the conversion, and the reach, bounds and boot-sector checks
// build on its result, so they test `valid` before using the numbers. FatVolumeInArea does not
// compare its area with the partition's length; AreaInsideVolume does that.
constexpr uint32_t kSectorsPerMb = 2048;

}  // namespace

VolumePlace DriveVolumePlace(const LogicalDrive* drive) {
    VolumePlace place{false, 0, 0};
    uint64_t lba = 0;
    // A null drive fails in DriveFirstSector, before DriveEntry dereferences it below. A start
    // past 32 bits would be cut short in firstLba, so the place stays invalid.
    if (!DriveFirstSector(drive, &lba) || lba > UINT32_MAX) return place;
    place.valid = true;
    place.firstLba = static_cast<uint32_t>(lba);
    place.sectors = Get32(DriveEntry(drive), kPeTotalSectors);
    return place;
}

uint32_t PartitionSectorLba(const LogicalDrive* drive) {
    if (!drive) return 0;
    return drive->Physical.ChainSector;
}

bool ReachesPastChs(const LogicalDrive* drive) {
    // With the INT 13h extensions every sector of the disk is reached.
    if (!drive || drive->Physical.TotalSectors != 0) return false;
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid) return false;
    // The volume's own length where its boot sector gives one: the rest of a
    // longer partition is never read.
    const uint32_t total = BpbTotalSectors(drive->BootArea);
    const uint32_t sectors = total != 0 ? total : place.sectors;
    // The sum is the sector after the last one, so a volume ending exactly at the reach still
    // passes.
    return uint64_t(place.firstLba) + sectors > CylinderReach(&drive->Physical);
}

bool AreaInsideVolume(const LogicalDrive* drive, uint32_t first, uint32_t count) {
    const VolumePlace place = DriveVolumePlace(drive);
    // Widened to 64 bits, since a 32-bit sum could wrap to a small number and pass.
    return place.valid && count > 0 && uint64_t(first) + count <= place.sectors;
}

int FatVolumeInArea(LogicalDrive* drive, uint32_t first, uint32_t count, uint32_t* volume) {
    *volume = 0;
    const VolumePlace place = DriveVolumePlace(drive);
    const uint32_t perTrack = drive ? drive->Physical.SectorsPerTrack : 0;
    if (!place.valid || perTrack == 0 || count == 0) return 0;
    uint8_t* bs = nullptr;
    if (AllocGroup({Slot(bs, kBsSectorBytes)}) != 0) return -1;
    const bool fat32 = drive->FileSystemType == FsFat32;
    uint32_t found = 0;
    for (uint64_t rel = first; rel < uint64_t(first) + count && found == 0; ++rel) {
        const uint64_t lba = place.firstLba + rel;
        // With 63 sectors per track and firstLba 63, rel 63 (lba 126) and rel 1985 (lba 2048) are
        // read, while rel 64 is skipped.
        if (lba % perTrack != 0 && lba % kSectorsPerMb != 0) continue;
        if (rel == 0 || (fat32 && rel == kFat32BackupBootNumber) || lba > UINT32_MAX) continue;
        if (ReadSectors(drive, static_cast<uint32_t>(rel), 1, bs) == 0 && HoldsFatVolume(bs, UINT64_MAX))
            found = static_cast<uint32_t>(lba);
    }
    FreeGroup({bs});
    *volume = found;
    return 0;
}
