// Ends the process: flushes the disks, writes the trace's `exit` line,
// closes the window and exits with the status.
#pragma once

namespace host {

[[noreturn]] void Exit(int status);

}  // namespace host
