// The findings bits of the three status words of a drive, named in words.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/app_record.h"

struct FindingName {
    uint32_t mask;
    const char* words;
};

// The words of a disk whose sector 0 is a volume's boot sector.
inline constexpr char kNoTableWords[] = "no partition table: the volume fills the disk";

std::span<const FindingName> PartitionFindingNames();
std::span<const FindingName> BootFindingNames();
std::span<const FindingName> FatFindingNames();

// The words of every findings bit set in `word` (bits 0 to 27), in bit
// order; a bit the table does not name is given as "finding bit N".
std::vector<std::string> NameFindings(std::span<const FindingName> table, StatusWord word);
