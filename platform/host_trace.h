// The trace of a run (--trace FILE): one line per message box, fatal report,
// type chooser, step, drive, disk write and rescue-file operation. Nothing is written
// without --trace.
#pragma once
#include <cstdint>
#include <string>

namespace host {

bool OpenTrace(const std::string& path, std::string& error);
void CloseTrace();
bool TraceEnabled();

// True once a line could not be written (a full disk, /dev/full): the
// failure was said on standard error, nothing more is traced, and the run
// ends as a machine error at its next wait for input (exit status 2).
bool TraceFailed();

// `kind` is "open" (the box is shown, before any wait), "ask", "wait" or
// "keep"; `answer` "yes", "no" or "-".
void TraceMessage(int number, const char* kind, const char* answer, const char* text);
void TraceFatal(int number, const char* function, const char* text);
void TraceStep(int step, int result, int wizardStep);
void TraceDrive(char letter, unsigned type, uint32_t partition, uint32_t boot, uint32_t fat);
// Called for every disk write, traced or not.
void TraceWrite(unsigned drive, unsigned cylinder, unsigned head, unsigned sector, unsigned count, bool ok);
// The disk writes of this run that succeeded, traced or not.
unsigned long WritesDone();
void TraceRescue(const char* what, bool ok);  // what: "save" or "restore"
// The file-system type chooser: shown and waiting for input, and closed with
// the type code it gives.
void TraceChooserOpen();
void TraceChooserPick(unsigned type);
void TraceExit(int status);

}  // namespace host
