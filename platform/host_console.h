// Text mode: standard output and the console key read.
#pragma once

namespace host {

// Writes text to standard output (text mode lines of the program).
void ConsoleWrite(const char* text);
// When on, ConsoleWrite goes to standard error too (the report keeps
// standard output for itself).
void SetConsoleOnStandardError(bool on);

// Writes text to standard error (the usage after a rejected command line,
// the one-line causes of a start-up that cannot run).
void ConsoleWriteError(const char* text);

// Waits for one key without echo: the next `key` of the script when there is
// one, else a key from the terminal (raw), else one byte of standard input;
// at the end of input it returns at once. Returns the character or -1.
int ConsoleReadKey();

// Clears the text screen (only when standard output is a terminal).
void ConsoleClear();

// Set when the event script is read from standard input: the console key
// read then takes keys from the script only.
void SetConsoleStdinIsScript(bool on);

}  // namespace host
