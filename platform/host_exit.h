// Ends the process: flushes the disks, writes the trace's `exit` line,
// closes the window and exits with the status.
#pragma once

namespace host {

// The exit statuses of the process, one table for the program and the
// platform.
constexpr int kExitNormal = 0;
constexpr int kExitRepairNeeded = 1;  // the report found something to repair
constexpr int kExitCannotRun = 2;     // a bad option or argument, or a start-up that cannot run
constexpr int kExitScriptEnded = 3;   // an event script ran out while the program waited
constexpr int kExitBootRebuildFailed = 4;

// A trace that could not be written turns any status into kExitCannotRun.
[[noreturn]] void Exit(int status);

// For harnesses that run the program inside their own process: the hook is
// called with the status instead of ending the process, after the flush and
// the trace's last line; it must not return (it throws). Null: none.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);

}  // namespace host
