// CRC-32 by tables of byte remainders made at compile time: sixteen bytes
// a step through sixteen tables, the rest a byte at a time.
#include "rescue/rescue_checksum.h"

#include <array>

namespace {

using Table = std::array<uint32_t, 256>;

// kTables[0] is the remainder of each byte; kTables[k] that of a byte
// followed by k zero bytes.
constexpr size_t kStep = 16;
constexpr std::array<Table, kStep> MakeTables() {
    std::array<Table, kStep> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr std::array<Table, kStep> kTables = MakeTables();

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = kTables;
    size_t i = 0;
    // Each of the step's four words goes through the tables of the bytes
    // that follow its own.
    const auto word = [&](uint32_t w, size_t after) {
        return t[after + 3][w & 0xFFu] ^ t[after + 2][(w >> 8) & 0xFFu] ^ t[after + 1][(w >> 16) & 0xFFu] ^
               t[after][w >> 24];
    };
    for (; size - i >= kStep; i += kStep) {
        crc = word(crc ^ Word(data + i), 12) ^ word(Word(data + i + 4), 8) ^ word(Word(data + i + 8), 4) ^
              word(Word(data + i + 12), 0);
    }
    for (; i < size; ++i) crc = t[0][(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
