// The process entry: sets up the machine from the machine options, then runs
// the program with its own arguments and ends the process with its status.
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_options.h"
#include "platform/host_signals.h"
#include "platform/host_trace.h"
#include "report/report.h"
#include "rescue/rescue_undo.h"

int main(int argc, char** argv) {
    host::InstallStopSignals();
    InstallStartUpHooks();
    std::vector<std::string> args;
    host::MachineOptions options;
    std::string error;
    if (!host::ApplyMachineOptions(argc, argv, args, options, error)) {
        std::fprintf(stderr, "tov: %s\n", error.c_str());
        host::CloseTrace();
        host::DetachAllDisks();
        return host::kExitCannotRun;
    }
    if (options.version) {
        std::printf("tov %s\n", TOV_VERSION);
        return 0;
    }
    if (options.help) {
        PrintHelp();
        return 0;
    }

    if (!options.undoFile.empty()) {
        // The undo is one run of writes: a stop signal waits for its end.
        host::BeginWriteStep();
        const int status = UndoFromRescueFile(options.undoFile);
        if (const int signal = host::EndWriteStep()) {
            std::fprintf(stderr, "tov: stopped by %s: the undo finished its writes first\n",
                         host::StopSignalName(signal));
            host::Exit(128 + signal);
        }
        host::Exit(status);
    }

    std::vector<char*> programArgv;
    for (std::string& a : args) programArgv.push_back(a.data());
    programArgv.push_back(nullptr);
    if (options.report) host::Exit(ReportMain(int(args.size()), programArgv.data(), options.json));
    host::Exit(ProgramMain(int(args.size()), programArgv.data()));
}
