// A sound file entry for the entry-rule tests: archive, written 15 June
// 1998 at 12:30:44, first cluster 5, 100 bytes, under the 8.3 name given.
#pragma once
#include <array>
#include <cstring>

#include "core/byte_order.h"
#include "fat/dir_entry.h"

using Entry = std::array<uint8_t, kDirEntrySize>;

inline Entry SampleFileEntry(const char* name11) {
    Entry e{};
    std::memcpy(e.data() + kDeName, name11, 11);
    e[kDeAttr] = kAttrArchive;
    Put16(e.data(), kDeTime, PackDirTime(12, 30, 44));
    Put16(e.data(), kDeDate, PackDirDate(1998, 6, 15));
    Put16(e.data(), kDeStart, 5);
    Put32(e.data(), kDeSize, 100);
    return e;
}
