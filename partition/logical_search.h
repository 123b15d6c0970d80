// The search for the logical drives a partition table no longer reaches, at
// the places partitioning tools put them, and the entries that reach them
// again: the extended entry of the master boot record, the drive's entry and
// the link of an extended partition sector.
#pragma once
#include <cstdint>

struct PhysicalDrive;

// A search looks for at most 24 logical drives: behind C: they take the
// letters to Z: and one past it, within the 25 extended partition sectors
// a chain walk reads.
constexpr unsigned kMostFoundLogical = 24;
// A hop reads at most 4 partition-sector places, each with the volume it
// names (8 reads), 3 volume places behind each place (12) and the 3 places
// of a sound partition sector in front of the volume found (6): 26 reads.
// A stretch without a drive is scanned at most at 128 cylinder starts and
// 128 1 MB boundaries over the whole search, 5 reads each, and 6 more when
// a volume is found there. So a search never reads more than
// 24 x (26 + 6) + 256 x 5 = 2048 sectors, on a disk of 2 TiB as on any
// other; the count is also held to that.
constexpr unsigned kMostSearchReads = kMostFoundLogical * (26 + 6) + 2 * 128 * 5;

struct FoundLogical {
    uint32_t table;    // where its extended partition sector lies, or lay
    uint32_t first;    // its volume's first sector
    uint32_t sectors;  // its partition's length from `first`
    bool tableSound;   // a sound extended partition sector at `table` describes it
    bool fat32;
};

struct LogicalSearch {
    FoundLogical drives[kMostFoundLogical];
    unsigned count;
    uint32_t overlapping;  // a FAT volume overlapping a found drive; 0 when none
    unsigned reads;
    uint8_t linkId;        // the link id a sound partition sector shows; 0 when none
};

// Looks for at most `most` logical drives one after the other in sectors
// [from, to) of `p`, each after the one before. Unreadable places are
// skipped. False when no buffer could be had.
bool SearchLogicalDrives(const PhysicalDrive* p, uint64_t from, uint64_t to, unsigned most, LogicalSearch* out);

// The length of a partition found from its volume (`first`, `sectors`)
// that ends before `limit` (where the next partition starts): the volume
// rounded up to the end of its 1 MB or its cylinder, as partitioners end
// partitions, the one that meets `limit` first, else the shorter one that
// stays before it; the volume's own length when neither does.
uint32_t FoundPartitionLength(const PhysicalDrive* p, uint64_t first, uint32_t sectors, uint64_t limit);

// True when some found drive has a sound partition sector of its own: the
// chain of an extended partition, not only volumes, lies there.
bool SearchFoundChain(const LogicalSearch& s);

// The extended entry over the found drives into `entry`: id 0Fh when any
// part of it lies past the CHS reach, else `id` when it is an extended id,
// else 05h.
void PutFoundExtendedEntry(const PhysicalDrive* p, uint8_t* entry, const LogicalSearch& s, uint8_t id);

// Drive `d`'s own entry into entry 0 of `sector` (its partition sector,
// read from d.table) and, when `next` is given, the link to it into entry
// 1, counted from the extended partition's start `extStart`; the other
// entries cleared, the signature set, the boot code bytes kept.
void PutFoundLogicalSector(const PhysicalDrive* p, uint8_t* sector, const FoundLogical& d, const FoundLogical* next,
                           uint32_t extStart, uint8_t linkId);
// The link entry to drive `next` into `entry`.
void PutFoundLink(const PhysicalDrive* p, uint8_t* entry, const FoundLogical& next, uint32_t extStart, uint8_t linkId);
