// The relational directory tables: one 64-byte record per directory and one
// per file of a drive's tree, in two extended-memory blocks, built from the
// directory tree and read back by the file-chain verification. Shared by
// the FAT16 and FAT32 analyses; each family walks its tree into them.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

// Conventional-memory record of one relational check; taken zero-filled.
struct RelationalTables {
    uint32_t dirWritePos;   // byte offset in the DirectoryTable of the next record
    uint32_t fileWritePos;  // byte offset in the FileTable of the next record
    uint32_t fileCount;     // files found by the counting pass
    uint32_t dirCount;      // directories found by the counting pass, root included
    uint16_t fileTable;     // ext handle of the FileTable, 0 when none
    uint16_t dirTable;      // ext handle of the DirectoryTable, 0 when none
    uint16_t walkBoundReached;  // nonzero once a walk bound stopped a descent or chain
    uint32_t hiddenEntries;     // live entries found behind a 0 end mark in their directory
};

// EntryRecord: 64 bytes, record k of a table at byte offset 64 * k.
constexpr uint32_t kEntryRecordSize = 64;
constexpr uint32_t EntryRecordDirEntry = 0;       // 32 bytes: the entry as found on disk
constexpr uint32_t kEntryRecordDirEntrySize = 32;
constexpr uint32_t EntryRecordAttribute = 11;     // 8 bits: attribute byte of the entry
constexpr uint32_t EntryRecordClusterHigh = 20;   // 16 bits: FAT32 high cluster word
constexpr uint32_t EntryRecordFirstCluster = 26;  // 16 bits: first cluster (low word)
constexpr uint32_t EntryRecordFileSize = 28;      // 32 bits
constexpr uint32_t EntryRecordFirstFile = 32;     // 32 bits: FileTable offset of the dir's first file
constexpr uint32_t EntryRecordParent = 48;        // 32 bits: a directory's parent's first cluster, 0 for the root
constexpr uint32_t EntryRecordLevel = 52;         // 16 bits: 0 root, 1 its subdirectories, ...
constexpr uint32_t EntryRecordFileCount = 54;     // 16 bits: files stored for this directory

// Bounds of the tree walks: no directory chain is followed further than
// the drive's cluster count, no directory deeper than kMaxDirectoryDepth
// below the root is entered, nor one that starts at the first cluster of
// one of its ancestors. A walk stopped where the tree runs back into itself
// sets walkBoundReached, which the relational check reports as a
// cross-link in both copies (the directory runs into clusters another
// directory already uses); the depth bound is no damage, and leaves the
// drive examined in part instead.
constexpr uint16_t kMaxDirectoryDepth = 64;

// The chain of directories being walked, innermost first; the root is not
// on it (its level-1 directories have no parent node).
struct DirectoryPath {
    uint32_t firstCluster;
    uint16_t level;
    const DirectoryPath* parent;
};
// True when a directory starting at `cluster` may be entered below
// `parent`; otherwise sets walkBoundReached and returns false.
bool MayEnterDirectory(const DirectoryPath* parent, uint32_t cluster, RelationalTables* tables);

// Kilobytes reserved for a table of `count` records: count * 64 / 1024 + 1.
uint32_t RelationalTableKb(uint32_t count);

// Clears the 64 bytes and copies the 32-byte directory entry to the start.
void BuildEntryRecord(uint8_t* record, const uint8_t* dirEntry);
// Clears a directory record's first-file, reserved and file-count fields
// and sets its level.
void ResetEntryRecord(uint8_t* record, uint16_t level);
// The synthetic record of the root: name "\" and ten blanks, directory bit.
void BuildRootRecord(uint8_t* record);

// Stores the record into the DirectoryTable at dirWritePos when its
// attribute byte has the directory bit, else into the FileTable at
// fileWritePos; the caller advances that position by 64. 0 or -1.
int StoreEntryRecord(AppRecord* app, const uint8_t* record, RelationalTables* tables);

// Running numbers of the processing status panel.
void ShowDirectoryNumber(uint32_t number);
void ShowFileNumber(uint32_t number);

// Releases the DirectoryTable, then the FileTable, each only when held.
void ReleaseRelationalTables(AppRecord* app, RelationalTables* tables);

// Captions of the shared progress window during the chain verification.
inline constexpr const char* kPrimaryRelationalTitle =
    "SCANNING LOGICAL DRIVE FOR\nPRIMARY RELATIONAL FILE DATA";
inline constexpr const char* kSecondaryRelationalTitle =
    "SCANNING LOGICAL DRIVE FOR\nSECONDARY RELATIONAL FILE DATA";
