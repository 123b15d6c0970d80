// The walk of one disk's chain of partition sectors: the master boot record
// and the extended partition sectors behind it, one LogicalDrive each.
#include <cstring>

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "disk/discovery.h"
#include "disk/partition_layout.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "partition/partition_rebuild.h"
#include "partition/partition_validate.h"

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

uint16_t CreateLogicalDrive(AppRecord* app, const PhysicalDrive* p, uint8_t* buffer, StatusWord status,
                            uint16_t* entryIndex, uint16_t cylinder) {
    LogicalDrive* d = nullptr;
    if (AllocGroup({Slot(d, sizeof(LogicalDrive))}) == -1) {
        // Without a record the chain cannot go on: end it here.
        *entryIndex = 0;
        std::memset(buffer, 0, kSectorSize);
        return 0;
    }
    std::memcpy(d->PartitionSectorAsFound, buffer, kSectorSize);

    if (status & StatusDamaged) {
        RebuildPartitionTable(p, buffer, cylinder);
        status = (status & ~StatusDamaged) | StatusRepairPending;
    }

    d->PartitionStatus = status;
    d->Physical = *p;
    std::memcpy(d->PartitionSector, buffer, kSectorSize);
    if (ListAppend(&app->logicalDrives, d) == -1) FreeGroup({d});

    const int e = FindPartitionEntry(buffer, kEntryExtended);
    *entryIndex = static_cast<uint16_t>(e < 0 ? 0 : e);
    return SplitCylSec(Get16(PartEntry(buffer, *entryIndex), kPeStartCylSec)).cylinder;
}

// Walks the chain of disk `p`: at most the master boot record and 25
// extended partition sectors.
void WalkPartitionChain(AppRecord* app, PhysicalDrive* p) {
    p->ExtStartCylinder = 0;
    p->ChainCylinder = 0;
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, kSectorSize)}) == -1) return;

    uint16_t c = 0;
    for (int n = 0; n < kMaxChainSectors; ++n) {
        std::memset(buffer, 0, kSectorSize);
        StatusWord status = 0;
        if (ReadPartitionSector(p, buffer, &status, c) == 0) status = ValidatePartitionTable(p, buffer, 0);

        uint16_t e = 0;
        const uint16_t next = CreateLogicalDrive(app, p, buffer, status, &e, c);
        if (n == 0) p->ExtStartCylinder = next;
        p->ChainCylinder = next;

        if (Get8(PartEntry(buffer, e), kPeSystemId) != kIdExtended) break;
        c = next;
    }
    FreeGroup({buffer});
}
