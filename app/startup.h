// Program entry, command line, start-up checks and shutdown.
#pragma once
#include <cstdint>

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
// The usage text alone, without waiting for a key.
void PrintUsage();
int CheckWindowsRunning();
int StartUp();
int ShutDown();
void SetCriticalErrorHook(bool install);
void ReleaseDriveData(AppRecord* app);

// Exit statuses of the program.
constexpr int kExitNormal = 0;
constexpr int kExitBootRebuildFailed = 4;
