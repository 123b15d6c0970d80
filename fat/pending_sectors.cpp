// The pending directory sectors of a drive: lookup, reads through them,
// noting a change and handing a run's changes to the drive (STEP 5 writes
// them as runs of the drive's plan).
#include "fat/pending_sectors.h"

#include <cstring>

#include "core/app_record.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/fat_area.h"
#include "fat/write_plan.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "messages/message_numbers.h"

namespace {

uint32_t RequestLba(const LogicalDrive* d, const DiskRequest& r) {
    return static_cast<uint32_t>(RequestSector(&d->Physical, r));
}

const uint8_t* Lookup(ListNode* list, uint32_t lba) {
    const ExtraSector* e = FindPendingSector(list, lba);
    return e ? e->Repaired : nullptr;
}

}  // namespace

// Pending lists are keyed by this absolute number, so a drive sector has to be mapped here before
// it is looked up.
uint32_t AbsoluteSector(const LogicalDrive* drive, uint32_t logicalSector) {
    return RequestLba(drive, MapLogicalSector(drive, logicalSector, 1));
}

ExtraSector* FindPendingSector(ListNode* list, uint32_t lba) {
    // The list holds at most one entry per sector a run changed.
    for (ListNode* n = list; n; n = n->next) {
        auto* e = Payload<ExtraSector>(n);
        if (e && e->Lba == lba) return e;
    }
    return nullptr;
}

// The whole range is read from the disk first, so one unreadable sector fails the call even when a
// pending copy of it exists. The overlay is asked before the drive's own list, so a change not yet
// adopted wins over an earlier one.
int ReadRepairedSectors(LogicalDrive* drive, ListNode* overlay, uint32_t sector, uint8_t count, uint8_t* buffer) {
    if (ReadSectors(drive, sector, count, buffer) != 0) return -1;
    if (!overlay && !drive->ExtraSectors) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t lba = AbsoluteSector(drive, sector + i);
        const uint8_t* repaired = Lookup(overlay, lba);
        if (!repaired) repaired = Lookup(drive->ExtraSectors, lba);
        // Each sector is patched at its own place: with 512-byte sectors, i = 2 replaces bytes
        // 1024 to 1535.
        if (repaired) std::memcpy(buffer + i * kSectorSize, repaired, kSectorSize);
    }
    return 0;
}

int PendSector(LogicalDrive* drive, ListNode** list, uint32_t sector, const uint8_t* repaired) {
    const uint32_t lba = AbsoluteSector(drive, sector);
    // A second change replaces all the repaired bytes, so `repaired` must already carry the first
    // one. AsFound stays as first read.
    if (ExtraSector* e = FindPendingSector(*list, lba)) {
        std::memcpy(e->Repaired, repaired, kSectorSize);
        return 0;
    }
    ExtraSector* e = nullptr;
    if (AllocGroup({Slot(e, sizeof(ExtraSector))}) != 0) return -1;
    // The read precedes the append, so a failed read leaves the list untouched and the entry can
    // still be freed here.
    if (ReadSectors(drive, sector, 1, e->AsFound) != 0 || ListAppend(list, e) != 0) {
        FreeGroup({e});
        return -1;
    }
    e->Lba = lba;
    std::memcpy(e->Repaired, repaired, kSectorSize);
    return 0;
}

// New sectors are moved by relinking their nodes, so nothing is allocated and no step reports
// failure; `*from` ends null.
void AdoptPendingSectors(LogicalDrive* drive, ListNode** from) {
    while (*from) {
        auto* e = Payload<ExtraSector>(*from);
        if (ExtraSector* old = FindPendingSector(drive->ExtraSectors, e->Lba)) {
            std::memcpy(old->Repaired, e->Repaired, kSectorSize);
            ListRemoveAt(from, 0);
            continue;
        }
        ListNode* node = *from;
        *from = node->next;
        // The rest of the source list gets a clean head before the node is cut loose and hung on
        // the drive's tail.
        if (*from) (*from)->prev = nullptr;
        node->next = nullptr;
        node->prev = nullptr;
        ListNode* last = ListLast(drive->ExtraSectors);
        if (last) {
            last->next = node;
            node->prev = last;
        } else {
            drive->ExtraSectors = node;
        }
    }
}

void PlanDirectorySectors(const LogicalDrive* drive, WritePlan& plan) {
    // WritePlanRuns subtracts this start from run.lba without sign: with start 63, lba 10 would
    // give 4294967243.
    const uint32_t start = DriveVolumePlace(drive).firstLba;
    for (ListNode* n = drive->ExtraSectors; n; n = n->next) {
        const auto* e = Payload<ExtraSector>(n);
        // A sector changed and then changed back needs no write.
        if (!e || std::memcmp(e->AsFound, e->Repaired, kSectorSize) == 0) continue;
        PlanRun run = DriveRun(drive, 5, "directory sector", 0, 1);
        // Replaces the volume start DriveRun filled in, as Lba is already absolute.
        run.lba = e->Lba;
        // The run points into the list entry, which must outlive the plan's use.
        run.from = {e->Repaired, 0, 0};
        run.asFound = e->AsFound;
        // Only where the FAT may follow it (a sector before the partition is refused by the area check).
        run.guardVolumes = e->Lba >= start;
        run.oneCall = true;
        run.failMessage = kMsgFatWriteFailed;
        run.failArg = kFatNotWritten;
        plan.runs.push_back(run);
    }
}
