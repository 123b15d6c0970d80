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
// --help: the usage lines of every mode, the machine options, the usage.
void PrintHelp();
int CheckWindowsRunning();
int StartUp();
// Connects the rooms below the messages and the wizard to them: memory's
// reports go to the message routine, and a stop inside an analysis runs
// ShutDown. The process entry does this before anything else runs.
void InstallStartUpHooks();
int ShutDown();
void SetCriticalErrorHook(bool install);

// Exit statuses of the program (the one table is the platform's).
constexpr int kExitNormal = host::kExitNormal;
constexpr int kExitRepairNeeded = host::kExitRepairNeeded;
constexpr int kExitCannotRun = host::kExitCannotRun;
constexpr int kExitBootRebuildFailed = host::kExitBootRebuildFailed;

// Writes "tov: cannot start: CAUSE" on standard error: the one line that
// names why start-up could not run.
void ReportStartUpFailure(const char* cause);
