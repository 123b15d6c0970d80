// The step dispatcher: only the step `wizardStep` names may run; a step is
// announced as done only when it did what it says, and unlocks the next one.
#include "app/startup.h"
#include "app/wizard.h"
#include "bootsector/boot_writer.h"
#include "bootsector/sector_size.h"
#include "core/app_record.h"
#include "core/drive_letter.h"
#include "directory/step2_dialog.h"
#include "discovery/discovery.h"
#include "disk/volume_place.h"
#include "fat/fat_findings.h"
#include "fat16/fat_image16.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "memory/list.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"
#include "partition/partition_writer.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_signals.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"
#include "rescue/restored_sectors.h"
#include "rescue/step_marks.h"

namespace {

const char* const kStepCaptions[] = {"START", "STEP 1", "STEP 2", "STEP 3", "STEP 4", "STEP 5"};

// What a step body did.
enum StepResult { kFailedHard = -1, kDone = 0, kOpen = 1, kNothingToWrite = 2 };

constexpr StatusWord kMarks = StatusRepairPending | StatusDamaged;

bool NeedsRepair(const LogicalDrive* d) {
    return (d->PartitionStatus & kMarks) || (d->BootStatus & kMarks) || (d->FatStatus & kMarks);
}

// START found nothing to repair: drives it could not examine in full are
// not called healthy.
void TellNothingToRepair(AppRecord* app) {
    const ShortExaminations found = UnexaminedDrives(app);
    if (found.inPart > 0)
        ProcessGeneralMessages(kMsgExaminedInPart, MsgWait, nullptr,
                               {ArgInt(int16_t(found.inPart + found.notExamined)),
                                ArgChar(DriveLetter(found.firstInPart)),
                                ArgStr(FirstInPartReason(found.firstInPart->FatStatus))});
    else if (found.notExamined > 0)
        ProcessGeneralMessages(kMsgNotExamined, MsgWait, nullptr, {ArgInt(int16_t(found.notExamined))});
    else
        ProcessGeneralMessages(kMsgNothingToRepair, MsgWait, nullptr);
}


bool Pending(StatusWord w) { return (w & StatusRepairPending) != 0; }
bool Restored(const LogicalDrive* d, StatusWord w) { return (w & StatusRestored) && d->Restored; }


void LoadSelectedFat(AppRecord* app) {
    // The selected drive's FAT image stays in extended memory for the later
    // steps; the result is not looked at.
    if (app->selectedDrive->FileSystemType == FsFat32)
        LoadFatImage32(app, app->selectedDrive);
    else
        LoadFatImage16(app, app->selectedDrive);
}

// STEP 1: the floppy dialog; leaving it without a save or restore of this
// visit, for a drive with something to write, takes the operator's yes.
int RunStep1(AppRecord* app, LogicalDrive* d) {
    const bool made = RescueDialog(app);
    // A restore of this run (START's, after an interrupted repair) is the
    // drive's way back as well.
    if (made || !d || d->Restored || !NeedsRepair(d)) return kDone;
    return ProcessGeneralMessages(kMsgNoRescueFile, MsgAsk, YesSpotList(kMsgNoRescueFile), {ArgChar(DriveLetter(d))}) == 0
               ? kDone
               : kOpen;
}

// STEP 2: only GOOD completes it, and GOOD counts only when a FAT found
// damaged has been rebuilt to the end (the rebuild clears the damaged bit).
int RunStep2(AppRecord* app, LogicalDrive* d) {
    Step2Dialog(app);
    if (app->step2Verdict != kStep2Good) return kOpen;
    if (d && (d->FatStatus & StatusDamaged)) {
        app->step2Verdict = kStep2Bad;
        ProcessGeneralMessages(kMsgNotRebuilt, MsgWait, nullptr, {ArgChar(DriveLetter(d))});
        return kOpen;
    }
    // A FAT rebuilt from part of the tree would free what the rest holds.
    if (d && (d->FatStatus & FatExaminedInPart)) {
        app->step2Verdict = kStep2Bad;
        ProcessGeneralMessages(kMsgTreeUnseen, MsgWait, nullptr,
                               {ArgChar(DriveLetter(d)), ArgStr(FirstInPartReason(d->FatStatus))});
        return kOpen;
    }
    // The directory sectors the rebuild will write go into the rescue file
    // saved at STEP 1, as found, before anything is written.
    if (RefreshRescueFile(app) == -1 &&
        ProcessGeneralMessages(kMsgExtrasNotSaved, MsgAsk, YesSpotList(kMsgExtrasNotSaved), {ArgChar(DriveLetter(d))}) != 0)
        return kOpen;
    return kDone;
}

// STEPs 3 to 5: a pending area goes to the disk (the restored one after a
// restore); a failed write keeps the step open so that it can be pressed again.
int RunWriteStep(AppRecord* app, LogicalDrive* d, int k) {
    if (!d) return kNothingToWrite;
    const StatusWord area = k == 3 ? d->PartitionStatus : k == 4 ? d->BootStatus : d->FatStatus;
    if (!Pending(area)) return kNothingToWrite;
    // The floppy records that the step began, and below that it ended: a
    // repair cut short between the two is found at the next START.
    MarkStepBegun(app, k);
    int written = 0;
    switch (k) {
    case 3:
        written = Restored(d, d->PartitionStatus) ? WriteRestoredPartitionSector(d) : WritePartitionSector(d);
        break;
    case 4:
        written = Restored(d, d->BootStatus) ? WriteRestoredBootArea(d)
                  : d->FileSystemType == FsFat32 ? WriteBootArea32(d)
                                                 : WriteBootSector16(d);
        break;
    default:
        written = Restored(d, d->FatStatus) ? WriteRestoredFat(app, d)
                  : d->FileSystemType == FsFat32 ? WriteFatImage32(app, d)
                                                 : WriteFatImage16(app, d);
        break;
    }
    host::FlushDisks();
    if (written == -1) return kOpen;
    MarkStepEnded(app, k);
    return kDone;
}

const char* AreaName(int k) {
    switch (k) {
    case 3: return "PARTITION SECTOR";
    case 4: return "BOOT AREA";
    default: return "FAT";
    }
}

// What lies past the BIOS's reach was never read: nothing on such a drive
// is rebuilt or written (true after the message).
bool RefusedPastChsReach(const LogicalDrive* d) {
    if (!d || !ReachesPastChs(d)) return false;
    ProcessGeneralMessages(kMsgPastChsReach, MsgWait, nullptr, {ArgChar(DriveLetter(d))});
    return true;
}

// Runs the body of step k.
int RunStepBody(AppRecord* app, int k) {
    LogicalDrive* d = app->selectedDrive;
    switch (k) {
    case 0:
        if (StartStep(app) == -1) {
            TellNothingToRepair(app);
            return kFailedHard;
        }
        return kDone;
    case 1: return RunStep1(app, d);
    case 2:
    case 3:
    case 4:
    case 5:
        if (RefusedPastChsReach(d)) return kOpen;
        return k == 2 ? RunStep2(app, d) : RunWriteStep(app, d, k);
    default: Restart();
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
    // A repair of an earlier run that was cut short comes first: the
    // operator may give that drive back from its rescue file.
    if (OfferInterruptedRepairRestore(app)) {
        LoadSelectedFat(app);
        return 0;
    }
    app->selectedDrive = FirstDriveNeedingRepair(app);
    if (app->selectedDrive == nullptr) {
        // Nothing left to repair (as after a finished repair): with a rescue
        // file on the floppy, its drive stays reachable so that STEP 1 can
        // restore it and STEPs 3 to 5 write it back.
        // A drive START left unexamined is never taken: a restore would write
        // where nothing was looked at.
        const int letter = app->logicalDrives ? RescueFileLetter() : -1;
        if (letter < 0) return -1;
        LogicalDrive* first = nullptr;
        for (ListNode* n = app->logicalDrives; n && !app->selectedDrive; n = n->next) {
            auto* d = Payload<LogicalDrive>(n);
            if ((d->PartitionStatus & PartLeftAlone) || DriveLeftUnexamined(d)) continue;
            if (!first) first = d;
            if (HasDriveLetter(d) && d->LetterIndex == letter) app->selectedDrive = d;
        }
        if (!app->selectedDrive) app->selectedDrive = first;
        if (!app->selectedDrive) return -1;
        ProcessGeneralMessages(kMsgOnlyRescueFile, MsgWait, nullptr, {ArgChar(DriveLetter(app->selectedDrive))});
    }
    LoadSelectedFat(app);
    return 0;
}

int RunStep(AppRecord* app, int k) {
    if (k != app->wizardStep) {
        ProcessGeneralMessages(kMsgStepNotYet, MsgWait, nullptr, {ArgStr("PHYSICAL")});
        host::TraceStep(k, 0, app->wizardStep);
        return 0;
    }
    const bool writes = k >= 3 && k <= 5;
    int body;
    if (writes) {
        // A stop signal waits for the step's writes; the note a stop would
        // write says what has been written by then.
        UpdateStopNote(app, k);
        const unsigned long before = host::WritesDone();
        host::BeginWriteStep();
        body = RunStepBody(app, k);
        const int signal = host::EndWriteStep();
        if (host::WritesDone() != before) NoteStepWrote(k);
        UpdateStopNote(app, 0);
        if (signal) StopAfterWriteStep(app, k, signal);
    } else {
        body = RunStepBody(app, k);
    }
    if (body == kFailedHard || body == kOpen) {
        const int result = body == kFailedHard ? -1 : 0;
        host::TraceStep(k, result, app->wizardStep);
        return result;
    }
    const LogicalDrive* d = app->selectedDrive;
    if (body == kNothingToWrite)
        ProcessGeneralMessages(kMsgNothingToWrite, MsgWait, nullptr,
                               {ArgStr(kStepCaptions[k]), ArgChar(DriveLetter(d)), ArgStr(AreaName(k))});
    if (k == 5)
        ProcessGeneralMessages(kMsgRepairComplete, MsgWait, nullptr, {ArgChar(DriveLetter(d))});
    else if (k == 0 && d && (d->FatStatus & (FatLostFolders | FatDeletedInUse)))
        // Folders or files the tree lost: what and where, in plain words.
        ProcessGeneralMessages(kMsgStartDoneLostPlaces, MsgWait, nullptr,
                               {ArgChar(DriveLetter(d)), ArgLong(d->LostFolders + d->LostFolderParts),
                                ArgLong(d->DeletedInUse), ArgStr(d->FirstLostPath)});
    else if (k == 0 && d && (d->FatStatus & FatLostChains))
        // The selected drive holds data no entry leads to: START's last word
        // says so in plain words, before anything is written there.
        ProcessGeneralMessages(kMsgStartDoneLostChains, MsgWait, nullptr,
                               {ArgChar(DriveLetter(d)), ArgLong(d->LostClusters), ArgLong(d->LostChains),
                                ArgLong(d->FirstLostCluster)});
    else if (body == kDone)
        ProcessGeneralMessages(kMsgStepDone, MsgWait, nullptr, {ArgStr(kStepCaptions[k]), ArgChar(DriveLetter(d))});
    app->wizardStep = static_cast<uint16_t>(app->wizardStep + 1);
    host::TraceStep(k, 0, app->wizardStep);
    return 0;
}

void Restart() {
    ProcessGeneralMessages(kMsgProgramEnds, MsgWait, nullptr);
    const int status = WizardExitStatus(gApp);
    ShutDown();
    host::Exit(status);
}
