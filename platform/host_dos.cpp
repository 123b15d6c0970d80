// The DOS multiplex checks and the critical-error vector of this machine:
// nothing else is running, unless a test asks the machine to pretend.
#include "platform/host_dos.h"

namespace host {
namespace {

constexpr unsigned char kEnhancedAbsent = 0x00;
constexpr unsigned char kEnhancedVersion3 = 0x03;  // what Windows 3.x answers
constexpr unsigned char kRealAbsent = 0x80;
constexpr unsigned char kRealPresent = 0x00;
constexpr unsigned char kXmsLoaded = 0x80;
constexpr unsigned char kXmsAbsent = 0x00;

bool pretendWindows = false;
bool pretendXms = false;
bool handlerInstalled = false;

}  // namespace

unsigned char MultiplexWindowsEnhanced() { return pretendWindows ? kEnhancedVersion3 : kEnhancedAbsent; }
unsigned char MultiplexWindowsReal() { return pretendWindows ? kRealPresent : kRealAbsent; }
unsigned char MultiplexXmsCheck() { return pretendXms ? kXmsLoaded : kXmsAbsent; }

void PretendWindowsRunning(bool on) { pretendWindows = on; }
void PretendXmsDriver(bool on) { pretendXms = on; }

void InstallCriticalErrorHandler() { handlerInstalled = true; }
void RemoveCriticalErrorHandler() { handlerInstalled = false; }
bool CriticalErrorHandlerInstalled() { return handlerInstalled; }

}  // namespace host
