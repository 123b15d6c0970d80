// STEP 2, before the FAT is rebuilt: what the tree lost and the disk still
// tells the place of is given back there. A folder whose entry was deleted
// gets that entry again, a deleted file whose chain is whole and in use
// too, and a cut-off part of a folder is linked on behind the folder it
// continues, so that the rebuild's walk reaches them. Entries are changed
// only in pending sectors; the links are handed to the rebuild.
#pragma once
#include <cstdint>
#include <vector>

struct AppRecord;
struct ListNode;
struct LogicalDrive;

// At most this many folders, files and parts are given back in one run; the
// rest stay lost chains, kept in use.
constexpr uint32_t kMaxRestoredPerRun = 10000;

// A folder's last cluster and the first cluster of the part it goes on in.
struct DirectoryJoin {
    uint32_t after;
    uint32_t first;
};

struct LostRestore {
    std::vector<DirectoryJoin> joins;
    uint32_t folders = 0;  // entries of folders given back
    uint32_t files = 0;    // entries of deleted files given back
    bool capped = false;   // more were there than one run gives back
};

// Restores into `pending` (read through it as well). 0, or -1 when memory or
// a read stopped it (a message has said why).
template <class W>
int RestoreLostPlaces(AppRecord* app, LogicalDrive* drive, ListNode** pending, LostRestore* out);
