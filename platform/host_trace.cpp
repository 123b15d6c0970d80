// The trace file: one line per event, flushed as it is written.
#include "platform/host_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_signals.h"

namespace host {
namespace {

// Null while no trace is open. The Trace functions test it before they format a line, and EndLine
// sets it back to null when a write fails, which silences later calls in the same way.
std::FILE* traceFile = nullptr;
std::string tracePath;
// Outlives CloseTrace: only a successful OpenTrace clears it, so a failure can still be asked for
// after the file is closed.
bool traceFailed = false;

// Writes `text` with each line break as the two characters \n.
void PutText(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) {
        // Keeps one event on one line: a CR LF pair in the text comes out as just the two
        // characters \n, as the CR is dropped.
        if (*p == '\n')
            std::fputs("\\n", traceFile);
        else if (*p != '\r')
            std::fputc(*p, traceFile);
    }
}

// Ends the line and flushes it; a line that does not reach the file stops
// the trace.
void EndLine() {
    std::fputc('\n', traceFile);
    // The callers do not check their own fprintf and fputs results; ferror catches a failure there
    // even when the flush itself succeeds.
    if (std::fflush(traceFile) == 0 && !std::ferror(traceFile)) return;
    // Saved first, as the calls below may change errno.
    const int error = errno;
    std::fprintf(stderr, "tov: --trace %s: cannot write the trace: %s\n", tracePath.c_str(), std::strerror(error));
    std::fclose(traceFile);
    traceFile = nullptr;
    traceFailed = true;
}

}  // namespace

bool OpenTrace(const std::string& path, std::string& error) {
    CloseTrace();
    traceFile = std::fopen(path.c_str(), "w");
    if (!traceFile) {
        error = "--trace " + path + ": cannot create the file: " + std::strerror(errno);
        return false;
    }
    tracePath = path;
    traceFailed = false;
    SetStopTraceFd(fileno(traceFile));
    return true;
}

void CloseTrace() {
    // Withdrawn before fclose, so that a stop arriving in between does not write to a closed
    // descriptor.
    SetStopTraceFd(-1);
    if (traceFile) std::fclose(traceFile);
    traceFile = nullptr;
}

bool TraceEnabled() { return traceFile != nullptr; }

bool TraceFailed() { return traceFailed; }

void TraceMessage(int number, const char* kind, const char* answer, const char* text) {
    if (!traceFile) return;
    // A null field becomes "-" so that the fields keep their positions; the text comes last
    // because it may hold spaces.
    std::fprintf(traceFile, "msg %d %s %s ", number, kind ? kind : "-", answer ? answer : "-");
    PutText(text);
    EndLine();
}

void TraceFatal(int number, const char* function, const char* text) {
    if (!traceFile) return;
    std::fprintf(traceFile, "fatal %d %s ", number, function ? function : "-");
    PutText(text);
    EndLine();
}

void TraceStep(int step, int result, int wizardStep) {
    if (!traceFile) return;
    std::fprintf(traceFile, "step %d %d %d", step, result, wizardStep);
    EndLine();
}

void TraceDrive(char letter, unsigned type, uint32_t partition, uint32_t boot, uint32_t fat) {
    if (!traceFile) return;
    std::fprintf(traceFile, "drive %c %u 0x%08X 0x%08X 0x%08X", letter, type, unsigned(partition),
                 unsigned(boot), unsigned(fat));
    EndLine();
}

namespace {
// Counts over the whole process: OpenTrace does not reset it.
unsigned long writesDone = 0;
}

unsigned long WritesDone() { return writesDone; }

void TraceWrite(unsigned drive, unsigned cylinder, unsigned head, unsigned sector, unsigned count, bool ok) {
    // Stands before the test for an open trace, so the count and NoteDiskWrite also work in an
    // untraced run; failed writes are traced but not counted.
    if (ok) {
        ++writesDone;
        NoteDiskWrite();
    }
    if (!traceFile) return;
    // One successful sector at cylinder 0, head 1, sector 1 of drive 0x80 gives "write 0x80 0 1 1
    // 1 ok".
    std::fprintf(traceFile, "write 0x%02X %u %u %u %u %s", drive, cylinder, head, sector, count, ok ? "ok" : "fail");
    EndLine();
}

void TraceRescue(const char* what, bool ok) {
    if (!traceFile) return;
    std::fprintf(traceFile, "rescue %s %s", what ? what : "-", ok ? "ok" : "fail");
    EndLine();
}

void TraceChooserOpen() {
    if (!traceFile) return;
    std::fputs("chooser open", traceFile);
    EndLine();
}

void TraceChooserPick(unsigned type) {
    if (!traceFile) return;
    std::fprintf(traceFile, "chooser pick %u", type);
    EndLine();
}

void TraceExit(int status) {
    // Leaves the file open; closing it is left to CloseTrace.
    if (!traceFile) return;
    std::fprintf(traceFile, "exit %d", status);
    EndLine();
}

}  // namespace host
