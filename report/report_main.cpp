// The report's run: the program's own command line, start-up, START's
// examination, the report on standard output, shutdown.
#include "report/report.h"

#include <cstdio>
#include <string>

#include "app/app_record.h"
#include "app/startup.h"
#include "platform/host_console.h"
#include "report/examine.h"
#include "report/report_output.h"

namespace {
constexpr int32_t kDefaultDiagPartitionMb = 4;
}

int ReportMain(int argc, char** argv, bool json) {
    // Standard output carries the report alone; the program's text-mode
    // lines go to standard error.
    host::SetConsoleOnStandardError(true);
    if (argc <= 1) {
        diagPartitionMb = kDefaultDiagPartitionMb;
    } else {
        diagPartitionMb = 0;
        if (ParseCommandLine(argc, argv) == -1) return kExitCannotRun;
    }
    if (StartUp() == -1) {
        host::ConsoleWrite("Could not initialize application\n");
        return kExitCannotRun;
    }
    Report report;
    ExamineForReport(gApp, report);
    ShutDown();
    const std::string out = json ? ReportJson(report) : ReportText(report);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    if (report.status == kExitCannotRun) {
        const std::string line = "tov: report: " +
                                 (report.problem.empty() ? std::string("not every drive could be examined")
                                                         : report.problem) +
                                 "\n";
        host::ConsoleWriteError(line.c_str());
    }
    return report.status;
}
