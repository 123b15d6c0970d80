// Named damage operations on a built test disk. Each changes exactly what
// its table row says and reports the byte ranges it was allowed to touch.
//
// | name                            | argument        | what it does |
// |---------------------------------|-----------------|--------------|
// | zero-partition-table            | -               | the four entries of the drive's partition sector (the MBR for C:, the drive's extended partition sector otherwise) become zero; the 55 AA signature stays |
// | garble-partition-table          | -               | entry 0 of that sector gets a fixed nonsense pattern (start and end sector 0, id 0x0E, wrong relative and total) |
// | self-referencing-extended-chain | -               | the link entry of the last extended partition sector points at that sector itself (needs a logical drive); the table still validates clean |
// | unreadable-sector               | mbr, boot, fat1, root or an LBA | changes no byte: the sector's absolute LBA is recorded, to be given to the platform as --bad-sector 0:LBA |
// | boot-field                      | bit 1-9, 11-24  | changes the one boot-sector field whose check sets that bit of the boot findings (see kBootFieldDamage) |
// | fat32-primary-boot-destroyed    | -               | FAT32 only: sectors 0-2 of the volume become zero; the backup at 6-8 stays |
// | fat1-zeroed / fat2-zeroed       | -               | every sector of the first / second FAT copy becomes zero |
// | fat-copies-differ-one-entry     | -               | one free entry of FAT copy 2 becomes end-of-chain |
// | cross-link                      | -               | in both copies, the next-to-last link of the second multi-cluster file points at the last cluster of the first |
// | chain-short                     | -               | in both copies, a multi-cluster file's first cluster becomes end-of-chain |
// | chain-long                      | -               | in both copies, a file's last cluster links to a free cluster, which becomes end-of-chain |
// | chain-loop                      | -               | in both copies, a multi-cluster file's last cluster links back to its first |
// | directory-points-to-ancestor    | -               | a free slot of a directory two levels down gets a directory entry "UPLINK" whose first cluster is its level-1 ancestor's |
// | fat32-lost-directory-cluster    | -               | FAT32 only: in both copies, the first cluster of a directory of several clusters becomes end-of-chain, so its further clusters are reached by no chain |
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/disk_image/disk_builder.h"

namespace diskimage {

struct DamageKindInfo {
    const char* name;
    const char* summary;
};
extern const std::vector<DamageKindInfo> kDamageKinds;

// One row per boot-findings bit that a single field change produces.
struct BootFieldDamage {
    unsigned bit;
    const char* field;
    bool fat16;   // offered on FAT16 volumes
    bool fat32;   // offered on FAT32 volumes
    bool dos5;    // offered on DOS 5 boot sectors
    const char* note;  // e.g. that type detection then falls back to the chooser
};
extern const std::vector<BootFieldDamage> kBootFieldDamage;

struct DamageRequest {
    std::string kind;
    char drive = 'C';
    std::string argument;
};

struct DamageResult {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // [byte offset, length) allowed to change
    std::vector<uint64_t> badSectors;                   // absolute LBAs to be given as bad
    std::string description;
};

// Applies the damage to `disk` (image, bad-sector list and damage lines).
// Throws BuildError for an unknown kind or one that does not fit the disk.
DamageResult ApplyDamage(BuiltDisk& disk, const DamageRequest& request);

}  // namespace diskimage
