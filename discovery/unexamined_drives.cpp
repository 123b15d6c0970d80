// The drives START could not examine in full, counted for the messages and
// the exit status that keep them from being called healthy.
#include "core/app_record.h"
#include "discovery/discovery.h"
#include "fat/fat_findings.h"
#include "memory/list.h"

ShortExaminations UnexaminedDrives(const AppRecord* app) {
    ShortExaminations found;
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        const bool left = DriveLeftUnexamined(d);
        const bool inPart = (d->FatStatus & FatExaminedInPart) != 0;
        found.notExamined += left;
        found.either += left || inPart;
        if (!inPart) continue;
        if (!found.firstInPart) found.firstInPart = d;
        ++found.inPart;
    }
    return found;
}
