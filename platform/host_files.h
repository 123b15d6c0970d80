// Where the program's files live: the data folder (message base, graphics
// file) and the floppy folder that is drive A:.
#pragma once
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

}  // namespace host
