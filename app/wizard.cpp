// Minimal step wizard: returns at once, so that a run goes from start-up
// straight to shutdown until the step dispatcher takes its place.
#include "app/wizard.h"

#include "app/app_record.h"
#include "app/startup.h"
#include "memory/list.h"
#include "platform/host_exit.h"

void RunWizard() {}

int RunStep(AppRecord*, int) { return -1; }

int StartStep(AppRecord*) { return -1; }

LogicalDrive* FirstDriveNeedingRepair(AppRecord* app) {
    if (!app) return nullptr;
    constexpr StatusWord kNeedsRepair = StatusRepairPending | StatusDamaged;
    ListNode* node = app->logicalDrives;
    for (unsigned guard = 0; node && guard < 0x10000; node = node->next, ++guard) {
        auto* d = Payload<LogicalDrive>(node);
        if (d && ((d->PartitionStatus | d->BootStatus | d->FatStatus) & kNeedsRepair)) return d;
    }
    return nullptr;
}

void Restart() {
    ShutDown();
    host::Exit(kExitNormal);
}
