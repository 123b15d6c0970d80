// DOS services that stand in for the multiplex interrupt checks and the
// critical-error vector. Nothing is running on this machine unless a test
// asks for it.
#pragma once

namespace host {

// INT 2Fh AX=1600h: the AL on return (0x00 when enhanced-mode Windows is absent).
unsigned char MultiplexWindowsEnhanced();
// INT 2Fh AX=4680h: the AL on return (0x80 when real/standard Windows is absent).
unsigned char MultiplexWindowsReal();
// INT 2Fh AX=4300h: the AL on return (0x80 when an extended-memory driver is loaded).
unsigned char MultiplexXmsCheck();

// Test controls: make the checks answer "present".
void PretendWindowsRunning(bool on);
void PretendXmsDriver(bool on);

// Critical-error vector: there is none to chain to; installing only records
// that the program's handler is active. A failing file operation simply
// returns its error.
void InstallCriticalErrorHandler();
void RemoveCriticalErrorHandler();
bool CriticalErrorHandlerInstalled();

}  // namespace host
