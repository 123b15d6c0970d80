// Ends the process: flushes the disks, writes the trace's `exit` line,
// closes the window and exits with the status.
#pragma once

namespace host {

// The status of a machine error (a malformed option, an image that cannot
// be opened, a trace that cannot be written).
constexpr int kExitMachineError = 2;

// A trace that could not be written turns any status into kExitMachineError.
[[noreturn]] void Exit(int status);

// For harnesses that run the program inside their own process: the hook is
// called with the status instead of ending the process, after the flush and
// the trace's last line; it must not return (it throws). Null: none.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);

}  // namespace host
