// CRC-32 (the polynomial of zip and PNG) of a file's bytes, for manifests.
#pragma once
#include <cstdint>
#include <span>

namespace diskimage {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace diskimage
