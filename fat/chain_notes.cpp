// The observer of the chain findings per file.
#include "fat/chain_notes.h"

#include <utility>

namespace {
// Holds one observer for the program, which NoteFileChain calls directly when findings are
// non-zero; setting another replaces it, and an empty one turns notes off.
FileChainObserver gObserver;
}

void SetFileChainObserver(FileChainObserver observer) { gObserver = std::move(observer); }

void NoteFileChain(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, const uint8_t* record,
                   uint32_t position, uint16_t copy, uint32_t findings) {
    if (gObserver && findings != 0) gObserver(app, drive, tables, record, position, copy, findings);
}
