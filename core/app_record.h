// The application record, the drive records and the status-word bits shared
// by the whole program.
#pragma once
#include <cstdint>

struct ListNode;
struct LogicalDrive;
struct RestoredSectors;

// StatusWord: the 32-bit verdict-and-findings word kept three times per
// logical drive. Bits 0-27 are findings, defined per word.
using StatusWord = uint32_t;
constexpr StatusWord StatusRepairPending = 0x80000000u;  // bit 31
constexpr StatusWord StatusDamaged = 0x40000000u;        // bit 30
constexpr StatusWord StatusClean = 0x20000000u;          // bit 29
constexpr StatusWord StatusRestored = 0x10000000u;       // bit 28
constexpr StatusWord StatusFindingsMask = 0x0FFFFFFFu;

// File-system type codes of a logical drive.
constexpr uint16_t FsStdDos = 16;
constexpr uint16_t FsWin95 = 32;
constexpr uint16_t FsFat32 = 48;

constexpr int kSectorSize = 512;
constexpr int kBootAreaSize = 3 * kSectorSize;

// One BIOS hard disk and its geometry.
struct PhysicalDrive {
    uint8_t MediaByte;
    // Reference points of the partition-table check, set by the chain walk:
    // the first sector of the outermost extended partition and the sector of
    // the partition sector being examined (0 and 0 for the master boot record).
    uint32_t ExtStartSector;
    uint32_t ChainSector;
    uint16_t DriveIndex;
    uint16_t BiosDrive;
    uint16_t Heads;
    uint16_t SectorsPerTrack;
    uint16_t MaxCylinder;
    uint32_t SectorsPerCylinder;
    // Every sector of the disk, from the extended drive parameters; 0 when
    // the BIOS has no INT 13h extensions (only the CHS reach can be read).
    uint64_t TotalSectors;
};

// A sector outside the partition sector, boot area and FAT that a repair
// writes (a directory sector the FAT32 rebuild changes): where it lies on the
// disk, as found, and as STEP 5 will write it. Kept in the drive's
// `ExtraSectors` list, so the rescue file can save and restore it.
struct ExtraSector {
    uint32_t Lba;  // absolute sector number on the drive's disk
    uint8_t AsFound[kSectorSize];
    uint8_t Repaired[kSectorSize];
};

// One partition sector of a disk with the logical drive it describes.
struct LogicalDrive {
    uint8_t LetterIndex;
    uint16_t FileSystemType;
    uint16_t FatImageHandle;
    StatusWord PartitionStatus;
    StatusWord BootStatus;
    StatusWord FatStatus;
    uint8_t PartitionSectorAsFound[kSectorSize];
    uint8_t PartitionSector[kSectorSize];
    uint8_t BootAreaAsFound[kBootAreaSize];
    uint8_t BootArea[kBootAreaSize];
    PhysicalDrive Physical;
    ListNode* ExtraSectors;  // ExtraSector payloads, pending with the FAT
    RestoredSectors* Restored;  // what a restore from the rescue file put back; null when none
    // What START's check of the tree found beside the findings bits.
    uint32_t LostChains;        // chains in use that no entry of the tree reaches
    uint32_t LostClusters;      // the clusters of those chains
    uint32_t FirstLostCluster;  // the first cluster of the first of them; 0 when none
    uint32_t HiddenEntries;     // live entries behind a 0 end mark in their directory
    uint32_t LostFolders;       // folders among the lost chains whose entry is lost
    uint32_t LostFolderParts;   // cut-off parts of folders among them
    uint32_t DeletedInUse;      // deleted files whose whole chain is still in use
    uint32_t LostChainsNotPlaced;  // lost chains past those examined: the counts are "at least"
    char FirstLostPath[48];     // the 8.3 path of the first of those, as it comes back (its end)
    uint32_t FolderFaults;      // folders with a size or a wrong "." or ".." entry
    uint32_t NameFaults;        // second entries of a name and long-name slots of no entry
    // FAT32's FSInfo figures as found and as START counted them in copy 1;
    // wrong figures are a note, not damage (STEP 5 sets them whenever it writes).
    bool FsInfoChecked;         // the boot area holds a sound FSInfo sector and copy 1 was counted
    bool FsInfoWrong;           // its free count or next-free hint disagrees with the count
    uint32_t FsInfoFreeCount, FsInfoNextFree;
    uint32_t CountedFree, CountedFirstFree;
    // Beside the FAT image: the ext handle of the map of copy 2's sectors that
    // are copy 1's (0 when copy 2 is held whole), and the sectors of one
    // region of the image as it was loaded.
    uint16_t FatMirrorMap;
    uint32_t FatRegionSectors;
};

// The one application record; zero at program start.
struct AppRecord {
    uint8_t* keptBoxSave;          // PlanarImage under a box left open
    uint16_t wizardStep;           // 0 START, 1-5 STEP 1-5, 6 restart allowed
    uint16_t graphicsBlock;        // ext handle of the graphics resources
    uint16_t messageBlock;         // ext handle of the message texts
    uint16_t* eventQueue;          // 512 slots, the first -1 ends the queue
    uint32_t freeExtKb;            // kilobytes of the arena not yet reserved
    int16_t mousePresent;          // 0x0FFF present, -1 none
    int16_t keptBoxX, keptBoxY;
    int16_t mouseResetStatus;
    int16_t mouseButtons;
    int16_t mouseX, mouseY;
    int16_t mouseIrq, mouseType, mouseVersion;
    uint16_t* extHandleTable;      // 512 handle slots
    uint32_t step2Verdict;         // 1 BAD (start value), 2 GOOD
    LogicalDrive* selectedDrive;
    ListNode* graphicsList;
    ListNode* physicalDrives;
    ListNode* logicalDrives;
    ListNode* extBlocks;
    uint8_t* messageIndex;         // 48 records of 8 bytes
    uint8_t* moveDescriptors;      // 64-byte block-move descriptor table
};

// The one global pointer to the application record (set by StartUp).
extern AppRecord* gApp;
AppRecord* StaticAppRecord();

// The diagnostic partition size in megabytes from the command line.
extern int32_t diagPartitionMb;

constexpr uint32_t kStep2Bad = 1;
constexpr uint32_t kStep2Good = 2;
