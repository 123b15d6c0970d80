// The fingerprint: taken at a save from the drive's first data sectors,
// checked by a restore and by the undo before anything changes.
#include "rescue/rescue_fingerprint.h"

#include "core/app_record.h"
#include "core/byte_order.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/fat_width.h"
#include "memory/list.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"

namespace {

// Partition-relative sector of the drive's first data cluster.
uint32_t FirstDataSector(const LogicalDrive* drive) {
    return drive->FileSystemType == FsFat32 ? Fat32Width::ClusterSector(drive, 2)
                                            : Fat16Width::ClusterSector(drive, 2);
}

bool IsExtraSector(const LogicalDrive* drive, uint32_t lba) {
    for (ListNode* n = drive->ExtraSectors; n; n = n->next)
        if (Payload<ExtraSector>(n)->Lba == lba) return true;
    return false;
}

// Sectors looked at for the fingerprint, readable or not: a few more than
// it names, so that a bad sector or a directory sector does not leave it short.
constexpr uint32_t kLookedAt = 4 * kRxFpMaxSectors;

}  // namespace

void FillRescueFingerprint(LogicalDrive* drive, uint8_t* ext) {
    uint16_t count = 0;
    uint32_t crc = kCrcStart;
    const VolumePlace place = DriveVolumePlace(drive);
    const uint32_t first = place.valid ? FirstDataSector(drive) : 0;
    uint8_t sector[kSectorSize];
    for (uint32_t i = 0; place.valid && i < kLookedAt && count < kRxFpMaxSectors; ++i) {
        const uint64_t s = uint64_t(first) + i;
        if (s >= place.sectors) break;
        const uint32_t lba = place.firstLba + uint32_t(s);
        if (IsExtraSector(drive, lba) || ReadSectors(drive, uint32_t(s), 1, sector) != 0) continue;
        crc = CrcUpdate(crc, sector, kSectorSize);
        Put32(ext, kRxFpLbas + 4u * count, lba);
        ++count;
    }
    for (unsigned j = count; j < kRxFpMaxSectors; ++j) Put32(ext, kRxFpLbas + 4u * j, 0);
    Put16(ext, kRxFpCount, count);
    Put16(ext, kRxFpCount + 2, 0);
    Put32(ext, kRxFpCrc, CrcFinish(crc));
}

FingerprintCheck CheckRescueFingerprint(const uint8_t* ext, const RescueShape& shape,
                                        const AbsoluteSectorReader& read) {
    if (!shape.hasExtension || shape.version < kRxVersionNumber) return FingerprintCheck::Absent;
    const uint16_t count = Get16(ext, kRxFpCount);
    if (count == 0 || count > kRxFpMaxSectors) return FingerprintCheck::Absent;
    uint32_t crc = kCrcStart;
    uint8_t sector[kSectorSize];
    for (unsigned j = 0; j < count; ++j) {
        if (!read(Get32(ext, kRxFpLbas + 4u * j), sector)) return FingerprintCheck::Unreadable;
        crc = CrcUpdate(crc, sector, kSectorSize);
    }
    return CrcFinish(crc) == Get32(ext, kRxFpCrc) ? FingerprintCheck::Matches : FingerprintCheck::Differs;
}
