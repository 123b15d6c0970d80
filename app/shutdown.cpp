// The end of a run: everything start-up and the wizard built is released in
// a fixed order and the screen goes back to text mode.
#include "app/app_record.h"
#include "app/startup.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "rescue/restored_sectors.h"
#include "ui/screen.h"

namespace {
// Releases what start-up and the drive search allocated, then hands the screen back in text mode.
// ShutDown calls ReleaseDriveData for the part that belongs to the drives. Each pointer is cleared
// after its release, so nothing in the application record refers to freed memory. The handle table
// goes last, once no handle is left to release.
constexpr int kTextMode = 3;
}

void ReleaseDriveData(AppRecord* app) {
    if (!app) return;
    // Must precede the freeing of the logical drives: selectedDrive points at a payload of that
    // list, and the handle is stored inside it.
    if (app->selectedDrive && app->selectedDrive->FatImageHandle != 0)
        ReleaseExtBlock(app, &app->selectedDrive->FatImageHandle);
    ListFree(app->physicalDrives);
    app->physicalDrives = nullptr;
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        LogicalDrive* drive = Payload<LogicalDrive>(n);
        if (!drive) continue;
        ListFree(drive->ExtraSectors);
        drive->ExtraSectors = nullptr;
        // Per-drive data is reachable only through the payload, so it goes before the list itself.
        FreeRestoredSectors(app, drive);
    }
    ListFree(app->logicalDrives);
    app->logicalDrives = nullptr;
    app->selectedDrive = nullptr;
}

int ShutDown() {
    AppRecord* app = gApp;
    if (app->graphicsBlock != 0) ReleaseExtBlock(app, &app->graphicsBlock);
    if (app->messageBlock != 0) ReleaseExtBlock(app, &app->messageBlock);

    ListFree(app->graphicsList);
    app->graphicsList = nullptr;

    FreeGroup({app->moveDescriptors, app->messageIndex, app->eventQueue});
    app->moveDescriptors = nullptr;
    app->messageIndex = nullptr;
    app->eventQueue = nullptr;

    ReleaseDriveData(app);

    SetVideoMode(kTextMode);
    SetCriticalErrorHook(false);

    ListFree(app->extBlocks);
    app->extBlocks = nullptr;

    FreeGroup({app->extHandleTable});
    app->extHandleTable = nullptr;
    return 0;
}
