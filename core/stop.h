// The end of a run that cannot go on, for rooms below the wizard: start-up
// installs its shutdown here, so that a stop deep inside an analysis
// releases what the run built the way the wizard's own end does.
#pragma once

using ShutDownRoutine = int (*)();

void SetShutDownRoutine(ShutDownRoutine routine);

// Runs the installed shutdown; nothing when none is installed.
void RunShutDownRoutine();
