// Undo from the command line: a rescue file's sectors written back to the
// disk they were saved from, exactly where they were read, once the file has
// been checked to belong to that disk. No window, no message base.
#pragma once
#include <string>

// 0 when every saved sector was written back; 1 when the file was refused
// (nothing written) or a write failed; 2 when no disk was given. One line on
// standard error says why.
int UndoFromRescueFile(const std::string& path);
