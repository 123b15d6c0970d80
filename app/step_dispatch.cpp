// The step dispatcher: only the step `wizardStep` names may run; a
// completed step is announced and unlocks the next one.
#include "app/app_record.h"
#include "app/startup.h"
#include "app/wizard.h"
#include "bootsector/boot_writer.h"
#include "directory/step2_dialog.h"
#include "disk/discovery.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "memory/list.h"
#include "messages/message.h"
#include "partition/partition_writer.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"

namespace {

const char* const kStepCaptions[] = {"START", "STEP 1", "STEP 2", "STEP 3", "STEP 4", "STEP 5"};

bool NeedsRepair(const LogicalDrive* d) {
    constexpr StatusWord kMarks = StatusRepairPending | StatusDamaged;
    return (d->PartitionStatus & kMarks) || (d->BootStatus & kMarks) || (d->FatStatus & kMarks);
}

// The logical drives whose FAT START could not examine.
int UnexaminedDrives(AppRecord* app) {
    int count = 0;
    for (ListNode* n = app->logicalDrives; n; n = n->next)
        if (Payload<LogicalDrive>(n)->FatStatus & FatNotExamined) ++count;
    return count;
}

// Runs the body of step k; -1 when the program must end, 1 when the step
// ran but is not completed, 0 when it completed.
int RunStepBody(AppRecord* app, int k) {
    LogicalDrive* d = app->selectedDrive;
    switch (k) {
    case 0:
        if (StartStep(app) == -1) {
            // Drives left unexamined are not called healthy.
            const int unexamined = UnexaminedDrives(app);
            if (unexamined > 0)
                ProcessGeneralMessages(66, MsgWait, nullptr, {ArgInt(unexamined)});
            else
                ProcessGeneralMessages(9, MsgWait, nullptr);
            return -1;
        }
        return 0;
    case 1:
        // The rescue floppy dialog: its outcome does not matter.
        RescueDialog(app);
        return 0;
    case 2:
        // The directory verification decides the verdict; only GOOD
        // completes the step.
        if (Step2Dialog(app) == -1) return -1;
        return app->step2Verdict == kStep2Good ? 0 : 1;
    case 3:
        if (d && (d->PartitionStatus & StatusRepairPending)) {
            WritePartitionSector(d);
            host::FlushDisks();
        }
        return 0;
    case 4:
        // A pending boot area goes to the disk by the writer of its family;
        // a failed write keeps the step open so that it can be pressed again.
        if (d && (d->BootStatus & StatusRepairPending)) {
            const int written = d->FileSystemType == FsFat32 ? WriteBootArea32(d) : WriteBootSector16(d);
            host::FlushDisks();
            if (written == -1) return 1;
        }
        return 0;
    case 5:
        // A pending FAT goes to the disk by the writer of its family; the
        // step completes whatever the writer's result.
        if (d && (d->FatStatus & StatusRepairPending)) {
            if (d->FileSystemType == FsFat32)
                WriteFatImage32(app, d);
            else
                WriteFatImage16(app, d);
            host::FlushDisks();
        }
        return 0;
    default:
        Restart();
    }
}

}  // namespace

LogicalDrive* FirstDriveNeedingRepair(AppRecord* app) {
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        auto* d = Payload<LogicalDrive>(n);
        if (NeedsRepair(d)) return d;
    }
    return nullptr;
}

int StartStep(AppRecord* app) {
    if (EnumeratePhysicalDrives(app) == -1) return -1;
    DiscoverDrives(app);
    app->selectedDrive = FirstDriveNeedingRepair(app);
    if (app->selectedDrive == nullptr) return -1;
    // The selected drive's FAT image stays in extended memory for the later
    // steps; the result is not looked at.
    if (app->selectedDrive->FileSystemType == FsFat32)
        LoadFatImage32(app, app->selectedDrive);
    else
        LoadFatImage16(app, app->selectedDrive);
    return 0;
}

int RunStep(AppRecord* app, int k) {
    if (k != app->wizardStep) {
        ProcessGeneralMessages(1, MsgWait, nullptr, {ArgStr("PHYSICAL")});
        host::TraceStep(k, 0, app->wizardStep);
        return 0;
    }
    const int body = RunStepBody(app, k);
    if (body != 0) {
        const int result = body == -1 ? -1 : 0;
        host::TraceStep(k, result, app->wizardStep);
        return result;
    }
    const LogicalDrive* d = app->selectedDrive;
    ProcessGeneralMessages(20, MsgWait, nullptr,
                           {ArgStr(kStepCaptions[k]), ArgChar(d ? 'A' + d->LetterIndex : '?')});
    app->wizardStep = static_cast<uint16_t>(app->wizardStep + 1);
    host::TraceStep(k, 0, app->wizardStep);
    return 0;
}

void Restart() {
    ProcessGeneralMessages(19, MsgWait, nullptr);
    ShutDown();
    host::Exit(0);
}
