// The trace file: one line per event, flushed as it is written.
#include "platform/host_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

std::FILE* traceFile = nullptr;

// Writes `text` with each line break as the two characters \n.
void PutText(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            std::fputs("\\n", traceFile);
        else if (*p != '\r')
            std::fputc(*p, traceFile);
    }
}

void EndLine() {
    std::fputc('\n', traceFile);
    std::fflush(traceFile);
}

}  // namespace

bool OpenTrace(const std::string& path, std::string& error) {
    CloseTrace();
    traceFile = std::fopen(path.c_str(), "w");
    if (!traceFile) {
        error = "--trace " + path + ": cannot create the file: " + std::strerror(errno);
        return false;
    }
    return true;
}

void CloseTrace() {
    if (traceFile) std::fclose(traceFile);
    traceFile = nullptr;
}

bool TraceEnabled() { return traceFile != nullptr; }

void TraceMessage(int number, const char* kind, const char* answer, const char* text) {
    if (!traceFile) return;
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

void TraceWrite(unsigned drive, unsigned cylinder, unsigned head, unsigned sector, unsigned count, bool ok) {
    if (!traceFile) return;
    std::fprintf(traceFile, "write 0x%02X %u %u %u %u %s", drive, cylinder, head, sector, count, ok ? "ok" : "fail");
    EndLine();
}

void TraceRescue(const char* what, bool ok) {
    if (!traceFile) return;
    std::fprintf(traceFile, "rescue %s %s", what ? what : "-", ok ? "ok" : "fail");
    EndLine();
}

void TraceExit(int status) {
    if (!traceFile) return;
    std::fprintf(traceFile, "exit %d", status);
    EndLine();
}

}  // namespace host
