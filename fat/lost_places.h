// Where lost chains belong: each lost chain is read once at its first
// cluster and told as a folder whose entry is lost (it opens with "." and
// ".."), a cut-off part of a folder (directory entries without them), or
// data; the folders of the tree and the lost ones are then read for the
// deleted entries that still name those chains, so that START can say what
// is lost and where, and STEP 2 can give it back there.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fat/lost_chains.h"

struct AppRecord;
struct ListNode;
struct LogicalDrive;
struct RelationalTables;

// Lost chains examined per run (one read each); the rest are counted.
constexpr uint32_t kMaxPlacedChains = 10000;

enum class LostKind : uint8_t {
    Data,        // neither a folder's start nor directory entries
    Folder,      // opens with "." naming itself and ".."
    FolderPart,  // directory entries without "." and "..": a folder's further clusters
};

// Where a directory entry or a long-name slot lies: a logical sector and
// the byte offset of the entry in it.
struct EntryPlace {
    uint32_t sector;
    uint16_t offset;
};

// The key of a folder: its first cluster, or 0 for the root.
constexpr uint32_t kRootKey = 0;
constexpr uint32_t kNoFolder = 0xFFFFFFFFu;

struct LostPlace {
    LostChain chain;
    LostKind kind = LostKind::Data;
    // Folder: the folder its ".." names; part: the folder it continues;
    // data: the folder that holds its deleted entry. kNoFolder when not told.
    uint32_t parent = kNoFolder;
    // A live entry of a lost folder or part names it: it comes back with them.
    bool inside = false;
    // One deleted entry names it, of its kind and fitting it, and the name it
    // gets back is free in that folder: STEP 2 restores that entry.
    bool named = false;
    uint32_t deletedEntries = 0;  // deleted entries that name it
    EntryPlace entry{};
    std::array<uint8_t, 11> name{};  // the 8.3 name as it is given back
    // The long-name slots before the entry, nearest first, when their
    // checksum told the name's first byte; their characters.
    std::vector<EntryPlace> slots;
    std::u16string longName;
    // Part: the last cluster of the folder it continues, which STEP 2 links
    // on to it; 0 when not told.
    uint32_t joinAfter = 0;
    uint32_t size = 0;     // data: the size its deleted entry gives
    uint32_t files = 0;    // folder, part: files listed in it
    uint32_t folders = 0;  // and folders
};

struct LostPlaces {
    std::vector<LostPlace> places;  // in the order the scan found the chains
    uint32_t notExamined = 0;       // lost chains past kMaxPlacedChains
    uint32_t folders = 0;           // lost folders, not inside another
    uint32_t parts = 0;             // cut-off parts of folders
    uint32_t deleted = 0;           // deleted files whose chain is whole and in use
    bool fat32 = false;             // entries name clusters with both words
};

// Told each place that is a finding (a lost folder, a part, a deleted file
// whose chain is in use), while the tables exist; an empty function stops
// the notes.
using LostPlaceObserver = std::function<void(AppRecord* app, const LogicalDrive* drive,
                                             const RelationalTables* tables, const LostPlaces& all,
                                             const LostPlace& place)>;
void SetLostPlaceObserver(LostPlaceObserver observer);

// Places the lost chains of the drive (the tables of its tree as walked,
// sectors read through `overlay` as STEP 5 will leave them). The findings
// bits FatLostFolders and FatDeletedInUse; 0 when there is nothing to
// place. Counts go to `out` when given and to the drive record.
template <class W>
uint32_t PlaceLostChains(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables, ListNode* overlay,
                         LostPlaces* out);

// The 8.3 path of a place as it comes back ("\DOCS", "\DOCS\A.TXT"; a part
// as the folder it continues), cp437 bytes; "?" for a folder not told.
std::string LostPlacePath(AppRecord* app, const RelationalTables* tables, const LostPlaces& all,
                          const LostPlace& place);
// The 8.3 path of the folder with key `folder`.
std::string FolderPath(AppRecord* app, const RelationalTables* tables, const LostPlaces& all, uint32_t folder);
