// Writes a FileTree onto a FatVolume: clusters, contents and directory
// entries (dot entries, volume label, long-name slots, deleted entries).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/disk_image/fat_volume.h"
#include "tools/disk_image/file_tree.h"

namespace diskimage {

// One file or directory as written; the root directory comes first with
// path "\".
struct WrittenEntry {
    std::string path;             // "\DOCS\NOTES.TXT"
    std::string longName;         // the long name its slots carry, if any
    bool directory = false;
    bool deleted = false;
    uint32_t size = 0;
    uint32_t crc32 = 0;
    std::vector<uint32_t> clusters;  // the chain in order (the FAT16 root has none)
    uint64_t entryByte = 0;       // absolute image offset of its 32-byte entry; 0 for the root
    unsigned depth = 0;           // 0 the root, 1 its subdirectories ...
    uint32_t slotsUsed = 0;       // directories: 32-byte slots written, dots included
    std::string parent;           // path of the directory holding it
};

// Throws BuildError on a bad 8.3 name, a full root or a full volume.
std::vector<WrittenEntry> WriteTree(FatVolume& volume, const FileTree& tree);

// The 11 bytes of an 8.3 name ("README.TXT" -> "README  TXT"); throws
// BuildError when the name breaks the 8.3 rules.
std::string ShortName11(const std::string& name);

}  // namespace diskimage
