// The release of what discovery built: the disk and drive lists, the selected
// drive's FAT image and what the repairs hung on each drive.
#include "core/app_record.h"
#include "discovery/discovery.h"
#include "fat/fat_image.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "rescue/restored_sectors.h"

void ReleaseDriveData(AppRecord* app) {
    if (!app) return;
    if (app->selectedDrive) ReleaseFatImage(app, app->selectedDrive);
    ListFree(app->physicalDrives);
    app->physicalDrives = nullptr;
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        LogicalDrive* drive = Payload<LogicalDrive>(n);
        if (!drive) continue;
        ListFree(drive->ExtraSectors);
        drive->ExtraSectors = nullptr;
        FreeRestoredSectors(app, drive);
    }
    ListFree(app->logicalDrives);
    app->logicalDrives = nullptr;
    app->selectedDrive = nullptr;
}
