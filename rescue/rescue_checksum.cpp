// CRC-32 by tables of byte remainders made at compile time: eight bytes a
// step through eight tables, the rest a byte at a time.
#include "rescue/rescue_checksum.h"

#include <array>

namespace {

using Table = std::array<uint32_t, 256>;

// kTables[0] is the remainder of each byte; kTables[k] that of a byte
// followed by k zero bytes.
constexpr std::array<Table, 8> MakeTables() {
    std::array<Table, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr std::array<Table, 8> kTables = MakeTables();

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = kTables;
    size_t i = 0;
    for (; size - i >= 8; i += 8) {
        const uint32_t a = crc ^ Word(data + i);
        const uint32_t b = Word(data + i + 4);
        crc = t[7][a & 0xFFu] ^ t[6][(a >> 8) & 0xFFu] ^ t[5][(a >> 16) & 0xFFu] ^ t[4][a >> 24] ^
              t[3][b & 0xFFu] ^ t[2][(b >> 8) & 0xFFu] ^ t[1][(b >> 16) & 0xFFu] ^ t[0][b >> 24];
    }
    for (; i < size; ++i) crc = t[0][(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
