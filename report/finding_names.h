// The findings bits of the three status words of a drive, named in words.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/app_record.h"

struct FindingName {
    uint32_t mask;
    const char* words;
};

std::span<const FindingName> PartitionFindingNames();
std::span<const FindingName> BootFindingNames();
std::span<const FindingName> FatFindingNames();

// The words of every findings bit set in `word` (bits 0 to 27), in bit
// order; a bit the table does not name is given as "finding bit N".
std::vector<std::string> NameFindings(std::span<const FindingName> table, StatusWord word);
