// The numbers of the message base's texts (data/messages.txt), one name
// each, so that a call says which text it shows.
#pragma once
#include <cstdint>

// 23 to 37 and 67, what memory reports, are named where memory reports them:
// memory stands below the messages.
#include "memory/memory_report.h"

inline constexpr int16_t kMsgLeaveNow = 0;                 // leave the program? repairs not written are lost
inline constexpr int16_t kMsgStepNotYet = 1;               // the step chosen cannot run yet: the steps go in order
inline constexpr int16_t kMsgGoOnAnyway = 2;               // the rescue file does not match the drive as it is: restore anyway?
inline constexpr int16_t kMsgDrivesExaminedBefore = 3;     // the drives were examined before and are not examined again
inline constexpr int16_t kMsgDrivesListed = 5;             // every drive has been examined; the file-system checks follow
inline constexpr int16_t kMsgDone = 6;                     // the rescue file was saved or read
inline constexpr int16_t kMsgNothingToRepair = 9;          // nothing to repair: the program closes
inline constexpr int16_t kMsgBuildingTree = 10;            // reading the directory tree (kept while STEP 2 works)
inline constexpr int16_t kMsgVerdict = 11;                 // the operator's verdict on the rebuilt FAT
inline constexpr int16_t kMsgOverwrite = 12;               // the floppy already holds a rescue file: overwrite it?
inline constexpr int16_t kMsgCannotOpen = 13;              // the rescue file cannot be opened
inline constexpr int16_t kMsgRescueWriteFailed = 14;       // writing the rescue file failed
inline constexpr int16_t kMsgWriting = 15;                 // writing the rescue file (kept while it is written)
inline constexpr int16_t kMsgReading = 16;                 // reading the rescue file (kept while it is read)
inline constexpr int16_t kMsgReadFailed = 17;              // reading the rescue file failed
inline constexpr int16_t kMsgWriteFailed = 18;             // writing a structure to the hard disk failed
inline constexpr int16_t kMsgProgramEnds = 19;             // the program ends; what the steps wrote is on the disk
inline constexpr int16_t kMsgStepDone = 20;                // a step is done for a drive
inline constexpr int16_t kMsgFatWriteFailed = 21;          // the FAT has not been written completely
inline constexpr int16_t kMsgOutOfLowMemory = 22;          // the program cannot go on (fatal error)
inline constexpr int16_t kMsgAskFat32 = 38;                // FAT32 or FAT16, for a partition nothing on the disk decides
inline constexpr int16_t kMsgNoClusterSize = 39;           // no cluster size fits the partition: the program ends
inline constexpr int16_t kMsgReachesLastCylinder = 40;     // does the partition reach the last cylinder?
inline constexpr int16_t kMsgPartitionEndsHere = 41;       // a partition sector found this far on: does the partition end here?
inline constexpr int16_t kMsgSearching = 42;               // searching for the partition's end (kept while it searches)
inline constexpr int16_t kMsgSearchExisting = 44;          // the table will be rebuilt: search for the existing partition?
inline constexpr int16_t kMsgNothingFound = 45;            // the search did not find the partition
inline constexpr int16_t kMsgUseDiagSize = 46;             // no boot sector found: begin the table with a diagnostic partition?
inline constexpr int16_t kMsgWhichBootCode = 47;           // which boot program the rebuilt boot sector gets
inline constexpr int16_t kMsgFat12LeftAlone = 48;          // a FAT12 drive is examined and left as it is
inline constexpr int16_t kMsgTableWithoutVolume = 49;      // the rebuilt table puts the partition where no boot sector lies: write it?
inline constexpr int16_t kMsgDirectoryUnreadable = 50;     // a directory cannot be read
inline constexpr int16_t kMsgCannotRebuild = 51;           // the boot sector gives no clusters to rebuild
inline constexpr int16_t kMsgGptDisk = 53;                 // the disk carries a GPT and is left as it is
inline constexpr int16_t kMsgTableLeftAsItIs = 54;         // a drive cannot be placed: the table is left as it is
inline constexpr int16_t kMsgOtherSystemsDisk = 55;        // the disk holds only partitions of other systems
inline constexpr int16_t kMsgNoRescueFile = 56;            // leave STEP 1 without a rescue file?
inline constexpr int16_t kMsgNothingToWrite = 57;          // a step had nothing to write
inline constexpr int16_t kMsgRepairComplete = 58;          // every step has run for the drive
inline constexpr int16_t kMsgNotRebuilt = 59;              // the FAT was found damaged and not rebuilt
inline constexpr int16_t kMsgOnlyRescueFile = 60;          // nothing to repair, a rescue file on the floppy
inline constexpr int16_t kMsgOtherPlace = 61;              // the rescue file was saved from another place
inline constexpr int16_t kMsgExtrasNotSaved = 62;          // go on without the directory sectors saved?
inline constexpr int16_t kMsgPastChsReach = 63;            // the drive runs past what the BIOS reaches
inline constexpr int16_t kMsgFatNeverFits = 64;            // not examined: the FAT never fits in extended memory
inline constexpr int16_t kMsgFatNeedsMoreMemory = 65;      // not examined: the FAT needs more extended memory
inline constexpr int16_t kMsgNotExamined = 66;             // nothing to repair, drives left unexamined
inline constexpr int16_t kMsgChainsPastEnd = 68;           // files go on past the end of the volume
inline constexpr int16_t kMsgVolumeFillsDisk = 69;         // no partition table: the volume fills the disk
inline constexpr int16_t kMsgOtherSectorSize = 70;         // a volume of another sector size
inline constexpr int16_t kMsgExaminedInPart = 71;          // nothing to repair, drives examined in part
inline constexpr int16_t kMsgTreeUnseen = 72;              // GOOD refused: the rebuild did not see the whole tree
inline constexpr int16_t kMsgFamilyInDoubt = 73;           // the drive's evidence disagrees on its family; the chooser follows
inline constexpr int16_t kMsgWouldDestroyVolume = 74;      // nothing written: the write would destroy another volume
inline constexpr int16_t kMsgWritingLargeRescueFile = 75;  // writing the rescue file, with its size
inline constexpr int16_t kMsgVerdictAsFound = 76;          // the operator's verdict on the FAT as found
inline constexpr int16_t kMsgOtherDisk = 80;               // the disk does not show the rescue file's fingerprint
inline constexpr int16_t kMsgNoFingerprint = 81;           // an older rescue file, taken with a notice
inline constexpr int16_t kMsgInterrupted = 82;             // the last repair did not end: STEP N began writing
inline constexpr int16_t kMsgVolumeInsidePartition = 85;   // no volume at the partition's start, one further in
inline constexpr int16_t kMsgStartDoneLostChains = 86;     // START done: the selected drive holds lost chains
inline constexpr int16_t kMsgStartDoneLostPlaces = 87;     // START done: folders and files lost, and where
inline constexpr int16_t kMsgRestoredCapped = 88;          // STEP 2 gave back the most one run does; the rest stays in use
inline constexpr int16_t kMsgUnreachedVolume = 90;         // a FAT volume lies past the end of the chain, where no entry reaches it
inline constexpr int16_t kMsgChainsLeftInUse = 92;         // lost chains with no room in FOUND stay in use as they were
inline constexpr int16_t kMsgOverlappingVolumes = 93;      // the search found two FAT volumes that overlap: mend?
inline constexpr int16_t kMsgChainsGivenBack = 94;         // STEP 2 gave chains back, kept, copied and cut: how many of each
inline constexpr int16_t kMsgFloppyLacksRoom = 95;         // the rescue file does not fit the floppy
