// What the save and the restore share: the file's DOS name and its opening,
// and the header fields taken from the drive.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct AppRecord;
struct LogicalDrive;

constexpr const char* kRescueDosPath = "A:\\QUILLET.NRM";
// The name a save writes first; it replaces the rescue file once complete.
constexpr const char* kRescueTempDosPath = "A:\\QUILLET.TMP";
constexpr char kRescueDriveLetter = 'A';

// Sectors per FAT from the drive's working boot area (the 32-bit field for
// FAT32, otherwise the 16-bit one).
uint32_t RescueSectorsPerFat(const LogicalDrive* drive);

// Fills the header fields from the letter on: letter index, the disk's
// geometry, and n = 2 x sectors per FAT. The first 2048 bytes are untouched.
void FillDriveRescueHeader(const LogicalDrive* drive, uint8_t* header);

// The partition-relative sector where STEP 5 writes the drive's first FAT
// sector (the same rule the FAT writers follow).
uint32_t RescueFatFirstSector(const LogicalDrive* drive);

// The drive the rescue file on the floppy was saved for in this run; null
// when none was saved.
const LogicalDrive* RescueSavedFor();


// The rescue file is open only inside one save or restore.
struct RescueFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using RescueFile = std::unique_ptr<std::FILE, RescueFileCloser>;

// Opens A:\QUILLET.NRM (or `dosPath`) in `mode`, buffered: a save's writes
// are checked again when it is flushed and synced before its rename. A
// reading mode opens only a regular file. Null when it cannot be opened.
RescueFile OpenRescueFile(const char* mode, const char* dosPath = kRescueDosPath);
