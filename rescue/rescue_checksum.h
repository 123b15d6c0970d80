// The CRC-32 (the common reflected polynomial 0xEDB88320) that closes the
// rescue file's extension.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
// Runs `size` bytes into a CRC begun with kCrcStart.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t size);
// The value stored: the running CRC finished.
inline uint32_t CrcFinish(uint32_t crc) { return ~crc; }
