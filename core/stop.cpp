// The shutdown a stop below the wizard runs, as start-up installed it.
#include "core/stop.h"

namespace {
ShutDownRoutine installedShutDown = nullptr;
}

void SetShutDownRoutine(ShutDownRoutine routine) { installedShutDown = routine; }

void RunShutDownRoutine() {
    if (installedShutDown) installedShutDown();
}
