// The message routine memory reports through, as start-up installed it.
#include "memory/memory_report.h"

namespace {
MemoryReportRoutine installedReport = nullptr;
}

void SetMemoryReport(MemoryReportRoutine routine) { installedReport = routine; }

int16_t MemoryReport(int16_t number, bool ask, MsgArgs args) {
    if (!installedReport) return ask ? -1 : 0;
    return installedReport(number, ask, args);
}
