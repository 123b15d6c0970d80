// What the report found: one record per disk and per logical drive, the
// questions START would have asked and the notices it would have shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_record.h"

// A run of sectors a step would write, as the BIOS call addresses it.
struct ReportWrite {
    int step;              // 3, 4 or 5
    std::string what;      // "partition sector", "boot area", ...
    uint32_t lba;          // absolute sector on the disk
    uint32_t count;
    uint32_t cylinder, head, sector;
};

// A file whose chain START found wrong, with the chain bits per FAT copy.
struct ReportFile {
    std::string path;      // 8.3 names, in UTF-8
    std::string longPath;  // long names where the entries have them; "" when none has
    uint32_t firstCluster;
    uint32_t size;
    uint32_t findings[2];  // FAT 1, FAT 2
};

// A chain in use that no entry of the tree reaches.
struct ReportLostChain {
    uint32_t firstCluster;
    uint32_t length;       // clusters
    bool copiesAgree;      // both FAT copies link it alike
};

// A lost chain placed: a folder whose entry is lost, a cut-off part of a
// folder, a deleted file whose chain is still in use.
struct ReportLostPlace {
    std::string path;      // where it comes back, in UTF-8 ("?" where not told)
    std::string longName;  // the long name its slots give; "" when none
    uint32_t firstCluster;
    uint32_t length;       // clusters
    uint32_t files, folders;  // listed in a folder or part
    uint32_t size;         // a deleted file's size
    bool named;            // a deleted entry names it: STEP 2 restores that entry
    bool joined;           // a part: the folder it continues is told
};

// A folder or an entry behind a folder or name finding.
struct ReportTreeFault {
    std::string path;  // in UTF-8: the folder, or the second entry of a name
    bool slots;        // name findings: the folder holds long-name slots of no entry
};

// What START's check of the tree found on a drive.
struct ReportTree {
    std::vector<ReportLostChain> lostChains;
    uint32_t lostChainsNotListed = 0;
    std::vector<ReportLostPlace> lostFolders, folderParts, deletedFiles;
    uint32_t lostFolderCount = 0, folderPartCount = 0, deletedFileCount = 0;  // listed or not
    uint32_t chainsNotExamined = 0;  // lost chains past the examined ones: "at least" the counts
    uint32_t lostClusters = 0;
    uint32_t hiddenEntries = 0;  // live entries behind a 0 end mark
    uint32_t folderFaults = 0;   // folders with a size or a wrong "." or ".." entry
    uint32_t nameFaults = 0;     // second entries of a name and long-name slots of no entry
    std::vector<ReportTreeFault> folderFaultPaths, nameFaultPaths;
    uint32_t folderFaultsNoted = 0, nameFaultsNoted = 0;  // listed or not
};

// FAT32's FSInfo figures as found and as START counted them in copy 1.
struct ReportFsInfo {
    bool checked = false;  // a sound FSInfo sector whose figures were compared
    bool wrong = false;    // a note, not damage
    uint32_t freeCount = 0, nextFree = 0, counted = 0, firstFree = 0;
};

struct ReportWord {
    StatusWord status;
    std::string verdict;              // clean, damaged, rebuilt in memory, not examined, ...
    std::vector<std::string> findings;
};

struct ReportDrive {
    std::string letter;       // "C:", or the words for a drive past Z:
    bool lettered;
    unsigned biosDrive;
    int entry;                // 1-4: the data entry of its partition sector, 0 when none
    bool noTable;             // no partition table: the volume fills the disk from sector 0
    unsigned systemId;
    uint32_t partitionCylinder;  // where its partition sector lies (head 0, sector 1)
    uint32_t firstSector;     // absolute sector of the partition's first sector
    uint32_t sectorCount;     // total-sectors field of the entry
    uint16_t fileSystemType;
    std::string fileSystem;
    ReportWord partition, boot, fat;
    bool needsRepair, selected, fatExamined;
    std::vector<std::string> repairs;  // what a repair rebuilds, in words
    std::vector<ReportWrite> writes;
    std::vector<ReportFile> files;
    uint32_t filesNotListed;
    ReportTree tree;
    ReportFsInfo fsInfo;
};

struct ReportDisk {
    unsigned biosDrive;
    std::string image;
    uint32_t cylinders, heads, sectorsPerTrack;  // as the CHS fields of its tables count
    std::vector<std::string> findings;  // of the disk as a whole
    uint64_t sectors = 0;                // as the disk reports its size; 0: not known
};

struct ReportQuestion {
    int number;            // message number, or -1 for the file-system type chooser
    std::string text;
    std::string answer;    // the answer the report gave in the operator's place
};

struct ReportNotice {
    int number;
    std::string text;
};

struct Report {
    std::vector<ReportDisk> disks;
    std::vector<ReportDrive> drives;
    std::vector<ReportQuestion> questions;
    std::vector<ReportNotice> notices;
    std::string selected;  // the letter text of the drive START selects, empty when none
    int status = 0;        // the exit status the report ends with
    std::string problem;   // why nothing could be examined, when so
    bool interrupted = false;  // the floppy records a repair that was cut short
};

// Files listed per drive; the rest are counted.
constexpr uint32_t kReportMaxFiles = 200;
// Lost chains listed per drive; the rest are counted.
constexpr uint32_t kReportMaxLostChains = 100;
// Lost folders, parts and deleted files, folders and entries at fault listed
// per drive, each; the rest are counted.
constexpr uint32_t kReportMaxLostPlaces = 100;
