// Program entry, command line, start-up checks and shutdown.
#pragma once
#include <cstdint>

#include "platform/host_exit.h"

struct AppRecord;

// A row of the command-line option table; an all-zero row ends it.
struct OptionRow {
    const char* name;
    const char* description;
    uint16_t id;
};
extern const OptionRow OptionTable[];

// The program's entry: returns the exit status.
int ProgramMain(int argc, char** argv);

int ParseCommandLine(int argc, char** argv);
void ShowUsage();
// The usage text alone, on standard output or standard error.
void PrintUsage(bool toStandardError = false);
int CheckWindowsRunning();
int StartUp();
int ShutDown();
void SetCriticalErrorHook(bool install);
void ReleaseDriveData(AppRecord* app);

// Exit statuses of the program (the one table is the platform's).
constexpr int kExitNormal = host::kExitNormal;
constexpr int kExitRepairNeeded = host::kExitRepairNeeded;
constexpr int kExitCannotRun = host::kExitCannotRun;
constexpr int kExitBootRebuildFailed = host::kExitBootRebuildFailed;

// Writes "tov: cannot start: CAUSE" on standard error: the one line that
// names why start-up could not run.
void ReportStartUpFailure(const char* cause);
