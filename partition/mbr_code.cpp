// The assembled master boot record program, carried as data.
#include "partition/mbr_code.h"

#include "mbr_code.inc"

static_assert(sizeof(mbr_code) == kPartBootCodeSize, "the boot program fills exactly the code area");

std::span<const uint8_t, kPartBootCodeSize> MasterBootCode() {
    return std::span<const uint8_t, kPartBootCodeSize>(mbr_code, kPartBootCodeSize);
}
