// The end of the process: disks flushed, the trace's last line, the window
// closed.
#include "platform/host_exit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"

namespace host {
namespace {
ExitHook exitHook = nullptr;
}

void SetExitHook(ExitHook hook) { exitHook = hook; }

void Exit(int status) {
    if (TraceFailed()) status = kExitCannotRun;
    FlushDisks();
    TraceExit(status);
    if (exitHook) {
        exitHook(status);
        std::abort();  // a hook that returns breaks the noreturn promise
    }
    if (VideoMode() != 3) SetVideoMode(3);
    CloseTrace();
    DetachAllDisks();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace host
