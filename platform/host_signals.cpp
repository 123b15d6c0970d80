// The stop signals: a handler that either ends the program at once with the
// line kept ready, or holds the signal back until a write step is done.
#include "platform/host_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_trace.h"

namespace host {
namespace {

constexpr size_t kNoteBytes = 512;
char stopNote[kNoteBytes] = "nothing was written in this step";
volatile sig_atomic_t inWriteStep = 0;
volatile sig_atomic_t waitingForInput = 0;
volatile sig_atomic_t heldSignal = 0;
volatile sig_atomic_t traceFd = -1;
unsigned long raiseAfter = 0;
int raiseSignal = 0;

void WriteAll(const char* text, int fd = STDERR_FILENO) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

[[noreturn]] void StopNow(int signal) {
    WriteAll("tov: stopped by ");
    WriteAll(StopSignalName(signal));
    WriteAll(": ");
    WriteAll(stopNote);
    WriteAll("\n");
    const int status = 128 + signal;
    if (traceFd >= 0) {
        // "exit N" without the formatted output, which a handler may not use.
        char line[] = "exit 000\n";
        line[5] = char('0' + status / 100);
        line[6] = char('0' + status / 10 % 10);
        line[7] = char('0' + status % 10);
        WriteAll(line, traceFd);
    }
    _exit(status);
}

void OnStopSignal(int signal) {
    if (inWriteStep && !waitingForInput) {
        heldSignal = signal;
        return;
    }
    StopNow(signal);
}

// Runs `change` with the stop signals held off, so that the handler never
// sees a half-changed note or state.
template <typename F>
void WithSignalsBlocked(F change) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, &old);
    change();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void SetStopNote(const std::string& note) {
    WithSignalsBlocked([&] {
        const size_t n = note.size() < kNoteBytes - 1 ? note.size() : kNoteBytes - 1;
        std::memcpy(stopNote, note.data(), n);
        stopNote[n] = 0;
    });
}

void BeginWriteStep() {
    WithSignalsBlocked([] {
        heldSignal = 0;
        inWriteStep = 1;
    });
}

int EndWriteStep() {
    int signal = 0;
    WithSignalsBlocked([&] {
        inWriteStep = 0;
        signal = heldSignal;
        heldSignal = 0;
    });
    return signal;
}

void SetWaitingForInput(bool waiting) {
    int held = 0;
    WithSignalsBlocked([&] {
        waitingForInput = waiting ? 1 : 0;
        held = waiting ? int(heldSignal) : 0;
    });
    if (held) StopNow(held);
}

void SetStopTraceFd(int fd) {
    WithSignalsBlocked([&] { traceFd = fd; });
}

const char* StopSignalName(int signal) { return signal == SIGTERM ? "SIGTERM" : "SIGINT"; }

void RaiseAfterWrites(unsigned long writes, int signal) {
    raiseAfter = writes;
    raiseSignal = signal;
}

void NoteDiskWrite() {
    if (raiseAfter == 0 || WritesDone() != raiseAfter) return;
    raiseAfter = 0;
    raise(raiseSignal);
}

}  // namespace host
