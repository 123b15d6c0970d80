// The folders behind the folder and name findings: the checks tell an
// observer (the report) each folder or entry at fault while the relational
// tables that describe the tree still exist.
#pragma once
#include <cstdint>
#include <functional>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

enum class TreeFault : uint8_t {
    FolderEntries,  // the folder has a size, or a wrong "." or ".." entry
    SameName,       // `entry` is a second entry of a name in the folder
    StraySlots,     // the folder holds long-name slots that belong to no entry
};

// `folderAt` is the byte offset of the folder's record in the DirTable;
// `entry` the 32-byte entry concerned for SameName, null otherwise.
using TreeFaultObserver = std::function<void(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables,
                                             uint32_t folderAt, TreeFault fault, const uint8_t* entry)>;
// An empty function stops the notes.
void SetTreeFaultObserver(TreeFaultObserver observer);
void NoteTreeFault(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, uint32_t folderAt,
                   TreeFault fault, const uint8_t* entry);
