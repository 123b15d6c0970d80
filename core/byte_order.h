// Little-endian fields at fixed offsets of on-disk and on-file byte buffers.
#pragma once
#include <cstdint>
#include <cstring>

inline uint8_t Get8(const uint8_t* p, unsigned off) { return p[off]; }
inline uint16_t Get16(const uint8_t* p, unsigned off) {
    return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
inline uint32_t Get32(const uint8_t* p, unsigned off) {
    return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
           (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}
inline uint64_t Get64(const uint8_t* p, unsigned off) {
    return static_cast<uint64_t>(Get32(p, off)) | (static_cast<uint64_t>(Get32(p, off + 4)) << 32);
}
inline void Put8(uint8_t* p, unsigned off, uint8_t v) { p[off] = v; }
inline void Put16(uint8_t* p, unsigned off, uint16_t v) {
    p[off] = static_cast<uint8_t>(v);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, unsigned off, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, unsigned off, uint64_t v) {
    Put32(p, off, static_cast<uint32_t>(v));
    Put32(p, off + 4, static_cast<uint32_t>(v >> 32));
}
// True when the `n` bytes at `p` are all zero (the first is, and each
// equals the one before it).
inline bool AllZeroBytes(const uint8_t* p, size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}
// True when the bytes at `off` equal the first `n` bytes of `text`.
inline bool BytesEqual(const uint8_t* p, unsigned off, const void* text, size_t n) {
    return std::memcmp(p + off, text, n) == 0;
}
