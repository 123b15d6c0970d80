// What a wizard run leaves on the disks, said as file-system checkers say
// it: the exit status, one line on standard error, and the line a stop
// signal would write.
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/wizard.h"
#include "core/app_record.h"
#include "core/drive_letter.h"
#include "discovery/discovery.h"
#include "fat/fat_findings.h"
#include "memory/list.h"
#include "partition/partition_validate.h"
#include "platform/host_console.h"
#include "platform/host_exit.h"
#include "platform/host_files.h"
#include "platform/host_signals.h"
#include "rescue/rescue.h"

namespace {

constexpr int kFirstWriteStep = 3, kLastWriteStep = 5;
constexpr StatusWord kMarks = StatusRepairPending | StatusDamaged;

unsigned writtenSteps = 0;  // bit k: STEP k wrote to the selected drive


// "STEP 3", "STEP 3 and STEP 5", "STEP 3, STEP 4 and STEP 5".
std::string StepNames(unsigned steps) {
    std::vector<std::string> names;
    for (int k = kFirstWriteStep; k <= kLastWriteStep; ++k)
        if (steps & (1u << k)) names.push_back("STEP " + std::to_string(k));
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// The rescue file's full path on this host.
std::string RescueFilePath() {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(host::FloppyDir() + "/QUILLET.NRM", ec);
    return (ec ? std::filesystem::path(host::FloppyDir() + "/QUILLET.NRM") : path).lexically_normal().string();
}

// What this run has written, and whether the rescue file can undo it.
std::string WrittenText(AppRecord* app) {
    if (!writtenSteps) return "";
    const LogicalDrive* d = app->selectedDrive;
    const bool several = (writtenSteps & (writtenSteps - 1)) != 0;
    std::string text = StepNames(writtenSteps) + " wrote to drive " + DriveLetterText(d);
    if (HasDriveLetter(d) && RescueFileLetter() == d->LetterIndex)
        text += ", and the rescue file " + RescueFilePath() + " can undo " + (several ? "them" : "it") +
                " (tov --undo FILE)";
    else
        text += "; no rescue file of this drive was saved, so this cannot be undone";
    return text;
}

// The drives that still need repair: every drive with a repair pending or
// damage found, except the selected one once STEP 5 has run for it.
std::string LeftDrives(AppRecord* app) {
    std::string letters;
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        const LogicalDrive* d = Payload<LogicalDrive>(n);
        // A volume no entry reaches still needs the operator, though nothing is pending.
        const bool needs = (d->PartitionStatus & (kMarks | PartUnreachedVolume)) || (d->BootStatus & kMarks) ||
                           (d->FatStatus & kMarks);
        if (!needs || (d == app->selectedDrive && app->wizardStep > kLastWriteStep)) continue;
        letters += letters.empty() ? "" : ", ";
        letters += DriveLetterText(d);
    }
    return letters;
}

}  // namespace

void NoteStepWrote(int step) {
    if (step >= kFirstWriteStep && step <= kLastWriteStep) writtenSteps |= 1u << step;
}

void ForgetWrittenSteps() { writtenSteps = 0; }

void UpdateStopNote(AppRecord* app, int writingStep) {
    std::string note = writingStep ? "STEP " + std::to_string(writingStep) +
                                         " was stopped at a box, its writes may be incomplete"
                                   : std::string("nothing was written in this step");
    const std::string written = WrittenText(app);
    if (!written.empty()) note += "; " + written;
    host::SetStopNote(note);
}

void StopAfterWriteStep(AppRecord* app, int step, int signal) {
    std::string line = std::string("tov: stopped by ") + host::StopSignalName(signal) + ": STEP " +
                       std::to_string(step) + " finished its writes first";
    const std::string written = WrittenText(app);
    line += written.empty() ? "; nothing was written" : "; " + written;
    host::ConsoleWriteError((line + "\n").c_str());
    host::Exit(128 + signal);
}

int WizardExitStatus(AppRecord* app) {
    const std::string written = WrittenText(app);
    const std::string left = LeftDrives(app);
    if (!written.empty() || !left.empty()) {
        std::string line = "tov: ";
        if (!written.empty()) line += written;
        if (!left.empty())
            line += (written.empty() ? "nothing was written; " : "; ") +
                (left.find(',') == std::string::npos ? "drive " + left + " still needs repair"
                                                     : "drives " + left + " still need repair");
        host::ConsoleWriteError((line + "\n").c_str());
        return kExitRepairNeeded;
    }
    if (const int unexamined = UnexaminedDrives(app).either; unexamined > 0) {
        host::ConsoleWriteError(("tov: " + std::to_string(unexamined) +
                                 " FAT drive(s) could not be examined in full and were left as they are; "
                                 "nothing needs repair on the others\n")
                                    .c_str());
        return kExitCannotRun;
    }
    return kExitNormal;
}
