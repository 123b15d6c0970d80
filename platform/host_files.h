// Where the program's files live: the data folder (message base, graphics
// file) and the floppy folder that is drive A:.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

void SetDataDir(const std::string& dir);
void SetFloppyDir(const std::string& dir);
const std::string& DataDir();
const std::string& FloppyDir();

// Opens one of the three data files by its DOS name ("BRAMBLE.DAT"). The
// program asks for "rb+"; data files are opened for reading only.
std::FILE* OpenDataFile(const char* dosName, const char* mode);

// Opens a file on drive A: given its DOS path ("A:\\QUILLET.NRM"), in the
// mode the program names. Null when the path is not on A: or cannot be opened.
std::FILE* OpenFloppyFile(const char* dosPath, const char* mode);

// What a name on drive A: is: nothing, a regular file, or something else
// (a folder, a device, a FIFO) that no rescue file may replace.
enum class FloppyEntry { None, File, Other };
FloppyEntry FloppyEntryKind(const char* dosPath);

// Puts a file written on drive A: on stable storage (flush and sync); false
// when the floppy did not take it.
bool SyncFloppyFile(std::FILE* file);
// Renames `fromDos` over `toDos` in one step and syncs the folder; false
// when the rename failed (the old file then stays as it was).
bool RenameFloppyFile(const char* fromDos, const char* toDos);
// One line on standard error naming where the rescue file `dosPath` now lies
// on this host, so the operator can find it.
void SayRescueFileWritten(const char* dosPath);
void RemoveFloppyFile(const char* dosPath);
// The bytes free on drive A: (DOS's disk free space); UINT64_MAX when the
// host cannot tell.
uint64_t FloppyFreeBytes();
// For tests: drive A: has only `bytes` free (UINT64_MAX: as the host says).
void PretendFloppyFreeBytes(uint64_t bytes);

// Opens a regular file anywhere for reading, without blocking on a FIFO or
// device; null with `why` set when it cannot be opened or is not a regular
// file.
std::FILE* OpenRegularFileForReading(const std::string& path, std::string& why);

}  // namespace host
