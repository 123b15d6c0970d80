// Program entry and the start-up sequence: the environment checks, graphics
// mode, the message base and the graphics resources.
#include <algorithm>
#include <string>

#include "app/startup.h"
#include "app/wizard.h"
#include "core/app_record.h"
#include "core/stop.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/memory_report.h"
#include "messages/fatal_error.h"
#include "messages/message.h"
#include "messages/message_base.h"
#include "messages/message_numbers.h"
#include "platform/host_console.h"
#include "platform/host_dos.h"
#include "platform/host_files.h"
#include "ui/graphics.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

// Runs the program from command line to exit status: ProgramMain reads the arguments, calls
// StartUp, then the wizard, then ShutDown. StartUp publishes the application record through gApp
// first, because the later stages read it from there. It then allocates the buffers, refuses an
// unsuitable environment, and only after that switches to graphics and loads the data files.
constexpr uint32_t kEventQueueBytes = 1024;
constexpr uint32_t kMoveDescriptorBytes = 64;
constexpr uint32_t kExtHandleTableBytes = 1024;
constexpr int32_t kDefaultDiagPartitionMb = 4;
constexpr int kGraphicsMode = 0x12;
constexpr int kStartupBackground = 7;

constexpr unsigned char kEnhancedAbsent = 0x00;
constexpr unsigned char kEnhancedAbsentToo = 0x80;
constexpr unsigned char kRealModeAbsent = 0x80;

// The memory shortage memory last reported (its message number), so that a
// loader that failed for want of memory is not said to have bad files.
int16_t lastMemoryShortage = 0;

// Why the data files could not be loaded, when memory was the cause; null
// otherwise.
const char* MemoryCause(int16_t shortage) {
    switch (shortage) {
    case kMsgLowMemoryBytes:
    case kMsgLowMemoryKb: return "not enough conventional memory to load the data files (see --low-kb)";
    case kMsgNotEnoughExt:
    case kMsgExtNoHandle:
    case kMsgAllHandlesInUse: return "not enough extended memory to load the data files (see --xms-kb)";
    default: return nullptr;
    }
}

// Set when a failed start-up has said all there is to say on standard error.
bool startUpSaid = false;

}  // namespace

void ReportStartUpFailure(const char* cause) {
    const std::string line = std::string("tov: cannot start: ") + (cause ? cause : "") + "\n";
    host::ConsoleWriteError(line.c_str());
}

void InstallStartUpHooks() {
    SetMemoryReport([](int16_t number, bool ask, MsgArgs args) {
        lastMemoryShortage = number;
        return ProcessGeneralMessages(number, ask ? MsgAsk : MsgWait, nullptr, args);
    });
    SetShutDownRoutine(ShutDown);
}

int ProgramMain(int argc, char** argv) {
    // The command line is read before the screen is cleared, so that a
    // rejected one leaves the terminal as it was, with the usage on it.
    if (argc <= 1) {
        diagPartitionMb = kDefaultDiagPartitionMb;
    } else {
        diagPartitionMb = 0;
        if (ParseCommandLine(argc, argv) == -1) return kExitCannotRun;
    }
    host::ConsoleClear();
    if (StartUp() == -1) {
        if (!startUpSaid) host::ConsoleWrite("Could not initialize application\n");
        return kExitCannotRun;
    }
    ForgetWrittenSteps();
    UpdateStopNote(gApp, 0);
    RunWizard();
    const int status = WizardExitStatus(gApp);
    ShutDown();
    return status;
}

int CheckWindowsRunning() {
    const unsigned char enhanced = host::MultiplexWindowsEnhanced();
    // Both probes must report absence. An enhanced-mode answer of 3, for example, skips the second
    // probe and goes straight to the refusal.
    if (enhanced == kEnhancedAbsent || enhanced == kEnhancedAbsentToo) {
        if (host::MultiplexWindowsReal() == kRealModeAbsent) return 0;
    }
    host::ConsoleWrite("Windows is running... Please reboot without Windows...\n");
    host::ConsoleReadKey();
    ReportStartUpFailure("Windows is running");
    return -1;
}

void SetCriticalErrorHook(bool install) {
    // Does nothing when the handler is already in the wanted state, so repeated calls neither
    // install nor remove it twice.
    if (install == host::CriticalErrorHandlerInstalled()) return;
    if (install)
        host::InstallCriticalErrorHandler();
    else
        host::RemoveCriticalErrorHandler();
}

int StartUp() {
    gApp = StaticAppRecord();
    AppRecord* app = gApp;

    if (AllocGroup({Slot(app->eventQueue, kEventQueueBytes)}) == -1 ||
        AllocGroup({Slot(app->moveDescriptors, kMoveDescriptorBytes)}) == -1 ||
        AllocGroup({Slot(app->extHandleTable, kExtHandleTableBytes)}) == -1) {
        ReportStartUpFailure("not enough conventional memory for the start-up buffers (see --low-kb)");
        return -1;
    }

    app->extBlocks = nullptr;
    app->eventQueue[0] = 0xFFFF;
    app->wizardStep = 0;
    app->step2Verdict = kStep2Bad;

    if (CheckWindowsRunning() == -1) return -1;

    // Without a display the platform has named the cause on standard error,
    // with --display headless: that one line is all that is said.
    if (DetectVga() == -1) {
        startUpSaid = true;
        return -1;
    }

    InitMouse(app);
    GetMouseInfo(app);

    if (XmsDriverPresent()) {
        host::ConsoleWrite("ERROR: Found an Extended Memory Handler!\nReboot computer without XMS driver!\n");
        host::ConsoleReadKey();
        ReportStartUpFailure("an extended-memory driver is loaded");
        return -1;
    }

    app->freeExtKb = std::min<uint32_t>(ExtendedMemoryKb(), kMaxExtKb);
    SetExtSizeAtStartKb(app->freeExtKb);

    SetVideoMode(kGraphicsMode);
    SetPaletteRegisters();
    SetColorRegisters();
    ClearScreen(kStartupBackground);

    lastMemoryShortage = 0;
    if (LoadMessageBase(app) == -1 || LoadAllGraphics(app) == -1) {
        if (const char* memory = MemoryCause(lastMemoryShortage)) {
            ReportStartUpFailure(memory);
            return -1;
        }
        const std::string what = *LastFatalErrorText() ? LastFatalErrorText() : "the data files could not be loaded";
        const std::string cause = what + "; data folder " + host::DataDir() + " (--data DIR names another)";
        ReportStartUpFailure(cause.c_str());
        return -1;
    }

    SetCriticalErrorHook(true);
    return 0;
}
