// The manifest of a test disk: a text file naming the geometry, each volume,
// every directory and file with size and CRC-32, the damage applied, and
// the sectors the platform must be told to treat as unreadable.
//
//   geometry <cylinders> <heads> <sectors>
//   volume C: <kind> start=<lba> sectors=<n> id=0x06 spc=<n> fat=<n> clusters=<n>
//   dir C:\DOCS
//   file C:\DOCS\NOTES.TXT size=<bytes> crc32=<8 hex digits>
//   damage <kind> <drive>: <what changed>
//   bad-sector <disk>:<lba>     (give the platform --bad-sector <disk>:<lba>)
#pragma once
#include <ostream>
#include <string>

#include "tools/disk_image/disk_builder.h"

namespace diskimage {

void WriteManifest(const BuiltDisk& disk, std::ostream& out);
void SaveManifest(const BuiltDisk& disk, const std::string& path);  // throws BuildError

}  // namespace diskimage
