// The observer of the folder and name findings.
#include "fat/tree_fault_notes.h"

#include <utility>

namespace {
TreeFaultObserver gObserver;
}

void SetTreeFaultObserver(TreeFaultObserver observer) { gObserver = std::move(observer); }

void NoteTreeFault(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, uint32_t folderAt,
                   TreeFault fault, const uint8_t* entry) {
    // Calling an empty std::function would throw, hence the test. The observer runs before this
    // returns, while the caller's tables and entry still exist.
    if (gObserver) gObserver(app, drive, tables, folderAt, fault, entry);
}
