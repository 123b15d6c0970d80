// The machine options (arguments beginning with "--"). They configure the
// platform and are taken out before the program sees its argument vector.
#pragma once
#include <string>
#include <vector>

namespace host {

struct MachineOptions {
    // Configured by ApplyMachineOptions; kept for --help and tests.
    bool help = false;
    bool version = false;
    // --report (--json: in JSON): START's examination without the window,
    // the disks read-only, no questions asked.
    bool report = false;
    bool json = false;
    // --undo RESCUEFILE: write the file's sectors back instead of running the wizard.
    std::string undoFile;
};

// Parses and applies the machine options. `programArgs` receives argv[0]
// and the program's own arguments. On a malformed option or a file that
// cannot be opened, `error` holds one line and the result is false.
bool ApplyMachineOptions(int argc, char** argv, std::vector<std::string>& programArgs,
                         MachineOptions& options, std::string& error);

// The --help text (machine options); the program's usage follows it.
const char* MachineOptionsHelp();

}  // namespace host
