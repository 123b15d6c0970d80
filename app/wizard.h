// The step wizard: the main loop and the step dispatcher.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

void RunWizard();
int RunStep(AppRecord* app, int step);
int StartStep(AppRecord* app);
LogicalDrive* FirstDriveNeedingRepair(AppRecord* app);
[[noreturn]] void Restart();

// The outcome of the run (app/outcome.cpp). A write step that wrote to the
// disk is noted; the note a stop signal writes is kept up to date (with the
// step that is writing, or 0); the exit status says, as fsck does, 0 when
// no drive needed repair, 1 when repairs were written or a drive that needs
// one was left (one line on standard error says which), 2 when drives that
// could not be examined were left and nothing else needs repair.
void NoteStepWrote(int step);
void ForgetWrittenSteps();
void UpdateStopNote(AppRecord* app, int writingStep);
[[noreturn]] void StopAfterWriteStep(AppRecord* app, int step, int signal);
int WizardExitStatus(AppRecord* app);
