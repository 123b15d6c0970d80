// Long names for the report: each directory of a path is read cluster by
// cluster (the FAT16 root as its fixed area), and the long-name slots just
// before the 8.3 entry are taken when their checksum is the entry's.
#include "report/long_names.h"

#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "disk/bios_disk.h"
#include "fat/dir_entry.h"
#include "fat/fat_image.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "report/names_utf8.h"

namespace {

constexpr unsigned kEntriesPerSector = kSectorSize / kDirEntrySize;
constexpr unsigned kMaxSlots = 20;  // 20 x 13 characters hold the longest name, 255
constexpr uint32_t kFat16ChainEnd = 0xFFF8, kFat32ChainEnd = 0x0FFFFFF8;
constexpr uint32_t kFirstDataCluster = 2;

// The slots seen since the last 8.3 entry, and whether they still make one
// name (the last slot first, numbers counting down, one checksum).
struct Slots {
    std::vector<const uint8_t*> seen;
    bool whole = true;

    void Reset() {
        seen.clear();
        whole = true;
    }
    void Take(const uint8_t* slot) {
        const unsigned number = slot[kLfnId] & 0x1F;
        if (slot[kLfnId] & kLfnLastSlot) {
            Reset();
            whole = number >= 1 && number <= kMaxSlots;
        } else if (seen.empty() || number + 1 != (seen.back()[kLfnId] & 0x1Fu) ||
                   slot[kLfnChecksum] != seen.back()[kLfnChecksum]) {
            whole = false;
        }
        if (seen.size() < kMaxSlots) seen.push_back(slot); else whole = false;
    }
    // The long name of `entry`, or "" when the slots are not its own.
    std::string NameFor(const uint8_t* entry) const {
        if (!whole || seen.empty() || (seen.back()[kLfnId] & 0x1F) != 1) return "";
        const uint8_t sum = LongNameChecksum(entry);
        std::vector<uint16_t> units;
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if ((*it)[kLfnChecksum] != sum) return "";
            for (unsigned at : {kLfnName0, kLfnName5, kLfnName11}) {
                const unsigned count = at == kLfnName0 ? 5 : at == kLfnName5 ? 6 : 2;
                for (unsigned k = 0; k < count; ++k) units.push_back(Get16(*it, at + 2 * k));
            }
        }
        const auto end = std::find(units.begin(), units.end(), uint16_t(0));
        return Utf16ToUtf8({units.data(), size_t(end - units.begin())});
    }
};

// What was found of one part of the path in its directory.
struct Found {
    bool found = false;
    std::string name;      // long name, or "" when it has none
    uint32_t cluster = 0;  // its first cluster (for a directory)
};

bool IsFat32(const LogicalDrive* d) { return d->FileSystemType == FsFat32; }

// Looks `want` up among `count` entries of a buffer; `done` when the
// directory ended (a 00h entry).
void Scan(const uint8_t* entries, uint32_t count, const ShortName& want, bool fat32, Slots& slots, Found& found,
          bool& done) {
    for (uint32_t i = 0; i < count && !found.found && !done; ++i) {
        const uint8_t* e = entries + i * kDirEntrySize;
        if (e[kDeName] == kDeEndOfDirectory) {
            done = true;
        } else if (e[kDeName] == kDeDeleted) {
            slots.Reset();
        } else if (IsLongNameSlot(e)) {
            slots.Take(e);
        } else {
            if (!(e[kDeAttr] & kAttrVolume) && std::memcmp(e, want.data(), want.size()) == 0) {
                found = {true, slots.NameFor(e), uint32_t(Get16(e, kDeStart))};
                if (fat32) found.cluster |= uint32_t(Get16(e, kDeStartHi)) << 16;
            }
            slots.Reset();
        }
    }
}

// Finds `want` in the directory whose first cluster is `cluster` (0: the root).
Found Lookup(AppRecord* app, LogicalDrive* d, uint32_t cluster, const ShortName& want) {
    Found found;
    Slots slots;
    bool done = false;
    const bool fat32 = IsFat32(d);
    const uint32_t perCluster = d->BootArea[kBsSectorsPerCluster];
    if (perCluster == 0) return found;
    if (!fat32 && cluster == 0) {
        // The FAT16 root: a fixed area, read a sector at a time.
        const uint32_t rootEntries = Get16(d->BootArea, kBsRootEntries);
        const uint32_t sectors = (rootEntries + kEntriesPerSector - 1) / kEntriesPerSector;
        uint8_t* sector = nullptr;
        if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return found;
        for (uint32_t s = 0; s < sectors && !found.found && !done; ++s) {
            if (ReadSectors(d, RootDirectorySector16(d) + s, 1, sector) != 0) break;
            Scan(sector, std::min(kEntriesPerSector, rootEntries - s * kEntriesPerSector), want, false, slots, found,
                 done);
        }
        FreeGroup({sector});
        return found;
    }
    if (fat32 && cluster == 0) cluster = Get32(d->BootArea, kBs32RootCluster);
    const uint32_t lastCluster = (fat32 ? DataClusterCount32(d) : DataClusterCount16(d)) + 1;
    // One sector at a time: a cluster of 32 KB would take conventional
    // memory the examination needs.
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kSectorSize)}) != 0) return found;
    // A chain visits each cluster of the volume at most once.
    for (uint32_t visited = 0; visited < lastCluster && !found.found && !done; ++visited) {
        if (cluster < kFirstDataCluster || cluster > lastCluster) break;
        const uint32_t first = fat32 ? ClusterToSector32(d, cluster) : ClusterToSector16(d, uint16_t(cluster));
        bool read = true;
        for (uint32_t s = 0; s < perCluster && read && !found.found && !done; ++s) {
            read = ReadSectors(d, first + s, 1, sector) == 0;
            if (read) Scan(sector, kEntriesPerSector, want, fat32, slots, found, done);
        }
        if (!read) break;
        cluster = fat32 ? GetFatEntry32(app, d, cluster, PrimaryFat) & 0x0FFFFFFF
                        : GetFatEntry16(app, d, uint16_t(cluster), PrimaryFat);
        if (cluster >= (fat32 ? kFat32ChainEnd : kFat16ChainEnd)) break;
    }
    FreeGroup({sector});
    return found;
}

}  // namespace

std::string ShortNameText(const uint8_t* entry) {
    uint8_t name[kDeNameSize], ext[kDeExtSize];
    std::copy(entry + kDeName, entry + kDeName + kDeNameSize, name);
    std::copy(entry + kDeExt, entry + kDeExt + kDeExtSize, ext);
    if (name[0] == 0x05) name[0] = 0xE5;  // a name whose first byte is E5h
    size_t n = kDeNameSize, x = kDeExtSize;
    while (n > 0 && name[n - 1] == ' ') --n;
    while (x > 0 && ext[x - 1] == ' ') --x;
    std::string s = Cp437ToUtf8({name, n});
    if (x > 0) s += "." + Cp437ToUtf8({ext, x});
    return s;
}

std::string LongPath(AppRecord* app, LogicalDrive* drive, const std::vector<ShortName>& path) {
    if (!app || !drive || path.empty()) return "";
    std::string out;
    bool anyLong = false;
    uint32_t cluster = 0;  // the root
    for (const ShortName& part : path) {
        const Found f = Lookup(app, drive, cluster, part);
        if (!f.found) return "";
        anyLong = anyLong || !f.name.empty();
        out += "\\" + (f.name.empty() ? ShortNameText(part.data()) : f.name);
        cluster = f.cluster;
    }
    return anyLong ? out : "";
}
