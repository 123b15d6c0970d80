// The long names of a file's path, read from the directories of the drive
// as found, for the report.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct AppRecord;
struct LogicalDrive;

// An 8.3 name as stored: 8 name and 3 extension bytes.
using ShortName = std::array<uint8_t, 11>;

// The path "\Long folder\A long name.txt" of the file reached from the root
// through `path` (its directories, then the file), each part by its long
// name where it has one and by its 8.3 name otherwise, in UTF-8. Empty when
// no part has a long name or a directory of the path cannot be followed.
// The drive's FAT image must be loaded (the directory chains are followed
// through its first copy).
std::string LongPath(AppRecord* app, LogicalDrive* drive, const std::vector<ShortName>& path);

// The 8.3 name as the report prints it: "NAME.EXT" in UTF-8 (05h as the
// first byte stands for E5h).
std::string ShortNameText(const uint8_t* entry);
