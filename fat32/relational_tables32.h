// The FAT32 walk of a drive's directory tree into the relational tables:
// a counting pass that sizes the tables and a storing pass that fills them,
// each directory walked along its cluster chain in the PrimaryFat by a
// walker of its own.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// Walking state of one directory. A walker is made for a directory from the
// walker whose record holds that directory's entry (its holder), and lives
// while the directory is walked.
struct DirectoryWalker {
    uint8_t* clusterBuffer;      // one sector of the directory's current cluster
    uint16_t position;           // byte offset of the current entry in that sector
    uint16_t entryIndex;         // index of the current entry in the cluster
    uint16_t entriesPerCluster;  // sectors per cluster * 16
    uint32_t cluster;            // the cluster in the buffer
    uint32_t sector;             // its first logical sector
    uint8_t* record;             // 64-byte EntryRecord: the entry under examination
    LogicalDrive* drive;
    RelationalTables* tables;
    // Bounds of the walk: the holder chain up to the root and the depth
    // below the root (a walk stopped by a bound sets walkBoundReached).
    const DirectoryWalker* holder;
    uint32_t firstCluster;       // first cluster of the directory walked
    uint16_t depth;              // 0 for the root directory
    // Loop detection along the chain: a mark cluster moved on at doubling
    // distances; meeting it again means the chain runs in a circle.
    uint32_t mark;
    uint32_t markSpan;
    uint32_t sinceMark;
    uint32_t steps;
};

// The fixed name of the synthetic root record (nine letters, two blanks).
inline constexpr char kRootRecordName32[] = "ROOTCHAIN  ";

// Runs both passes from the root directory cluster of the boot sector.
// 0, or -1 when its own buffers or the table reserves fail (nothing is then
// left reserved). A directory chain seen to run in a circle and a directory
// that leads back into its own ancestry are not followed and set
// walkBoundReached; one deeper than kMaxDirectoryDepth is not followed and
// leaves the examination in part.
int BuildRelationalTables32(AppRecord* app, LogicalDrive* drive, RelationalTables* tables);

// The directory whose entry is in the walker's record: counts its
// directories and files into the tables, recursively. 0 / -1.
int CountDirectory32(DirectoryWalker* walker);
// Stores the directory whose entry is in the walker's record (with its
// files before it) and then its subdirectories, recursively. 0 / -1.
int StoreDirectory32(AppRecord* app, DirectoryWalker* walker, uint16_t level);
// Stores the files of that directory; the number stored, or -1 when a
// cluster cannot be read.
int32_t StoreDirectoryFiles32(AppRecord* app, DirectoryWalker* walker);
