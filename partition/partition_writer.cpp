// STEP 3: the working partition sector goes back where the chain walk read
// it (for the tables DOS lays out: head 0, sector 1 of the cylinder on which
// the drive's reference entry starts).
#include "partition/partition_writer.h"

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "messages/message.h"

void WritePartitionSector(LogicalDrive* drive) {
    DiskRequest* request = nullptr;
    if (AllocGroup({Slot(request, sizeof(DiskRequest))}) == -1) return;

    // A sector the BIOS cannot address is not written anywhere else.
    if (!AbsoluteRequest(&drive->Physical, drive->PartitionSectorLba, 1, request)) {
        ProcessGeneralMessages(18, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});
        FreeGroup({request});
        return;
    }
    if (BiosDiskCall(kBiosWrite, request, drive->PartitionSector) != 0)
        ProcessGeneralMessages(18, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});

    FreeGroup({request});
}
