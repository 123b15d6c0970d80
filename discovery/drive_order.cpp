// Puts the drives in the order DOS gives them letters, so that C:, D:, ...
// name here what they name at the DOS prompt: each disk's primary partition
// before any logical drive, then the logical drives disk after disk.
#include <cstring>

#include "core/app_record.h"
#include "core/partition_layout.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "memory/list.h"

namespace {

// The cylinder the drive's reference entry starts on: the diagnostic entry,
// else the first data entry, else entry 0.
uint16_t ReferenceStartCylinder(const LogicalDrive* d) {
    int e = FindPartitionEntry(d->PartitionSector, kEntryDiagnostic);
    if (e < 0) e = FindPartitionEntry(d->PartitionSector, kEntryData);
    if (e < 0) e = 0;
    return SplitCylSec(Get16(PartEntry(d->PartitionSector, e), kPeStartCylSec)).cylinder;
}

// Appends a byte copy of `d` to `list`; false when memory ran out.
bool AppendCopy(ListNode** list, const LogicalDrive* d) {
    LogicalDrive* copy = nullptr;
    if (AllocGroup({Slot(copy, sizeof(LogicalDrive))}) == -1) return false;
    std::memcpy(copy, d, sizeof(LogicalDrive));
    if (ListAppend(list, copy) == -1) {
        FreeGroup({copy});
        return false;
    }
    return true;
}

}  // namespace

void OrderLogicalDrives(AppRecord* app) {
    ListNode* ordered = nullptr;

    for (ListNode* pn = app->physicalDrives; pn; pn = pn->next) {
        const auto* p = Payload<PhysicalDrive>(pn);
        uint16_t index = 0;
        for (ListNode* dn = app->logicalDrives; dn; dn = dn->next, ++index) {
            const auto* d = Payload<LogicalDrive>(dn);
            if (d->Physical.BiosDrive != p->BiosDrive || ReferenceStartCylinder(d) != 0) continue;
            if (AppendCopy(&ordered, d)) ListRemoveAt(&app->logicalDrives, index);
            break;
        }
    }

    for (ListNode* pn = app->physicalDrives; pn; pn = pn->next) {
        const auto* p = Payload<PhysicalDrive>(pn);
        for (ListNode* dn = app->logicalDrives; dn; dn = dn->next) {
            const auto* d = Payload<LogicalDrive>(dn);
            if (d->Physical.BiosDrive == p->BiosDrive) AppendCopy(&ordered, d);
        }
    }

    ListFree(app->logicalDrives);
    app->logicalDrives = ordered;
}
