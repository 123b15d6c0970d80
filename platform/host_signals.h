// SIGINT and SIGTERM. Outside a step that writes to the disks they end the
// program at once (status 128 + the signal) with one line on standard
// error; inside one, the step finishes its writes first and the program
// then ends, saying what was written.
#pragma once
#include <string>

namespace host {

// Installs the handlers (once, before anything else runs).
void InstallStopSignals();

// What the line of a stop says besides the signal ("nothing was written in
// this step; ..."); kept ready so that the handler only writes it out.
void SetStopNote(const std::string& note);

// Brackets the writes of a step. EndWriteStep returns the signal that came
// meanwhile (the caller ends the program), or 0.
void BeginWriteStep();
int EndWriteStep();

// The program waits for input: a signal held back for a write step ends the
// program now, as the step is stopped at a box, not in a write.
void SetWaitingForInput(bool waiting);

// The trace's file descriptor (-1: none): a stop writes the trace's last
// line, "exit STATUS", there. Every traced line is flushed as it is
// written, so the line follows whole lines.
void SetStopTraceFd(int fd);

// "SIGINT" or "SIGTERM".
const char* StopSignalName(int signal);

// For tests: the process sends itself `signal` once `writes` disk writes
// have succeeded (0: never).
void RaiseAfterWrites(unsigned long writes, int signal);
// Called after each disk write that succeeded.
void NoteDiskWrite();

}  // namespace host
