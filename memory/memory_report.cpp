// The message routine memory reports through, as start-up installed it.
#include "memory/memory_report.h"

#include "core/examination_gaps.h"

namespace {
MemoryReportRoutine installedReport = nullptr;
}

void SetMemoryReport(MemoryReportRoutine routine) { installedReport = routine; }

int16_t MemoryReport(int16_t number, bool ask, MsgArgs args) {
    // Every report is of something memory could not do: a check running
    // now is the poorer for it.
    NoteExaminationGap(kGapMemory);
    if (!installedReport) return ask ? -1 : 0;
    return installedReport(number, ask, args);
}
