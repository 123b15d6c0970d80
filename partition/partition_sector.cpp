// The read of one partition sector, by absolute sector or at head 0, sector 1
// of a cylinder, with the status of the read.
#include "partition/partition_sector.h"

#include "core/app_record.h"
#include "disk/bios_disk.h"
#include "partition/partition_validate.h"

int ReadPartitionSectorAt(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint32_t lba) {
    *status = 0;
    if (ReadDiskSectors(p, lba, 1, buffer) != 0) {
        *status |= PartUnreadable;
        return -1;
    }
    return 0;
}

int ReadPartitionSector(const PhysicalDrive* p, uint8_t* buffer, StatusWord* status, uint16_t cylinder) {
    *status = 0;
    DiskRequest request{};
    request.drive = static_cast<uint8_t>(p->BiosDrive & 0xFF);
    request.count = 1;
    request.cylinder = cylinder;
    request.head = 0;
    request.sector = 1;
    if (BiosDiskCall(kBiosRead, &request, buffer) != 0) {
        *status |= PartUnreadable;
        return -1;
    }
    return 0;
}
