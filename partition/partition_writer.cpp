// STEP 3: a partition sector goes to head 0, sector 1 of the cylinder on
// which the chain walk read the drive's partition sector (cylinder 0 for the
// master boot record), never to a cylinder a rebuilt entry names.
#include "partition/partition_writer.h"

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "messages/message.h"

namespace {

int ReportFailure() {
    ProcessGeneralMessages(18, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});
    return -1;
}

}  // namespace

int WritePartitionSectorData(const LogicalDrive* drive, const uint8_t* sector) {
    if (!drive || !sector) return -1;
    DiskRequest* request = nullptr;
    if (AllocGroup({Slot(request, sizeof(DiskRequest))}) == -1) return -1;
    request->drive = static_cast<uint8_t>(drive->Physical.BiosDrive & 0xFF);
    request->count = 1;
    request->cylinder = drive->Physical.ChainCylinder;
    request->head = 0;
    request->sector = 1;
    // A write only reads its buffer.
    const int result =
        BiosDiskCall(kBiosWrite, request, const_cast<uint8_t*>(sector)) == 0 ? 0 : ReportFailure();
    FreeGroup({request});
    return result;
}

int WritePartitionSector(LogicalDrive* drive) {
    if (!drive) return -1;
    return WritePartitionSectorData(drive, drive->PartitionSector);
}
