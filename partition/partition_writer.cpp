// STEP 3: the working partition sector goes to head 0, sector 1 of the
// cylinder on which the drive's reference entry starts.
#include "partition/partition_writer.h"

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"
#include "memory/alloc.h"
#include "messages/message.h"

uint16_t PartitionSectorCylinder(const LogicalDrive* drive) {
    int e = FindPartitionEntry(drive->PartitionSector, kEntryDiagnostic);
    if (e < 0) e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    if (e < 0) e = 0;
    return SplitCylSec(Get16(PartEntry(drive->PartitionSector, unsigned(e)), kPeStartCylSec)).cylinder;
}

void WritePartitionSector(LogicalDrive* drive) {
    DiskRequest* request = nullptr;
    if (AllocGroup({Slot(request, sizeof(DiskRequest))}) == -1) return;

    const uint16_t cylinder = PartitionSectorCylinder(drive);

    request->drive = static_cast<uint8_t>(drive->Physical.BiosDrive & 0xFF);
    request->count = 1;
    request->cylinder = cylinder;
    request->head = 0;
    request->sector = 1;
    if (BiosDiskCall(kBiosWrite, request, drive->PartitionSector) != 0)
        ProcessGeneralMessages(18, MsgWait, nullptr, {ArgStr("PARTITION SECTOR")});

    FreeGroup({request});
}
