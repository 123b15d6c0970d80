// STEP 3: a partition sector goes back to the sector from which the chain
// walk read the drive's partition sector (head 0, sector 1 of its cylinder
// in the tables DOS lays out; sector 0 for the master boot record), never to
// a place a rebuilt entry names, and never to a disk that has no table.
#include "partition/partition_writer.h"

#include "core/app_record.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "memory/alloc.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"

namespace {

int ReportFailure() {
    ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});
    return -1;
}

}  // namespace

int WritePartitionSectorData(const LogicalDrive* drive, const uint8_t* sector) {
    if (!drive || !sector) return -1;
    // A disk without a table has the volume's boot sector where a partition
    // sector would go: nothing is written there in its place.
    if (drive->PartitionStatus & PartNoTable) return ReportFailure();
    DiskRequest* request = nullptr;
    if (AllocGroup({Slot(request, sizeof(DiskRequest))}) == -1) return -1;
    // A sector the BIOS cannot address is not written anywhere else.
    int result = -1;
    if (!AbsoluteRequest(&drive->Physical, PartitionSectorLba(drive), 1, request))
        result = ReportFailure();
    else  // a write only reads its buffer
        result = BiosDiskCall(kBiosWrite, request, const_cast<uint8_t*>(sector)) == 0 ? 0 : ReportFailure();
    FreeGroup({request});
    return result;
}

int WritePartitionSector(LogicalDrive* drive) {
    if (!drive) return -1;
    return WritePartitionSectorData(drive, drive->PartitionSector);
}
