// The files behind the chain findings: the verification of either family
// tells an observer (the report) each file whose chain it found wrong, while
// the relational tables that describe the file still exist.
#pragma once
#include <cstdint>
#include <functional>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// `drive` is the drive examined, `record` the file's 64-byte record, `position` its byte offset in the
// FileTable, `copy` the FAT copy walked (1 or 2), `findings` the chain bits
// the file set in that copy.
using FileChainObserver =
    std::function<void(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables,
                       const uint8_t* record, uint32_t position, uint16_t copy, uint32_t findings)>;
// An empty function stops the notes.
void SetFileChainObserver(FileChainObserver observer);
void NoteFileChain(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, const uint8_t* record,
                   uint32_t position, uint16_t copy, uint32_t findings);
