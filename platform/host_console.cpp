// Text-mode output and the console key read.
#include "platform/host_console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host_input.h"

namespace host {
namespace {

bool stdinIsScript = false;
bool consoleOnStderr = false;

// One byte from standard input with the terminal in raw mode (no echo, no
// line buffering) while it is read.
int ReadRawTerminalByte() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : -1;
}

}  // namespace

void SetConsoleStdinIsScript(bool on) { stdinIsScript = on; }

void SetConsoleOnStandardError(bool on) { consoleOnStderr = on; }

void ConsoleWrite(const char* text) {
    if (!text) return;
    std::FILE* to = consoleOnStderr ? stderr : stdout;
    std::fputs(text, to);
    std::fflush(to);
}

void ConsoleWriteError(const char* text) {
    if (!text) return;
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

int ConsoleReadKey() {
    uint16_t code = 0;
    if (TakeScriptKey(code)) return code & 0xFF;
    if (stdinIsScript || Unattended()) return -1;
    if (isatty(STDIN_FILENO)) return ReadRawTerminalByte();
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

void ConsoleClear() {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\033[H\033[2J", stdout);
    std::fflush(stdout);
}

}  // namespace host
