// Turns disk images and data files into seed inputs of the fuzz harnesses:
//   make-fuzz-seeds disk IMAGE C/H/S ANSWERS OUT    the disk-input form (its non-zero sectors)
//   make-fuzz-seeds boot IMAGE ANSWERS OUT          entry 0 of the master record and the volume's head
//   make-fuzz-seeds messages IDX DAT OUT            the message base
//   make-fuzz-seeds file PICK FILE OUT              the graphics (1) or rescue (2) file
//   make-fuzz-seeds rescue OUT                      a rescue file of the harness's drive
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "rescue/rescue_file_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kSector = 512;
constexpr size_t kMaxRecords = 160;  // the disk's head in LBA order: about 80 KB
constexpr size_t kBootSeedSectors = 64;  // the boot harness reads at most this

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "make-fuzz-seeds: %s\n", why.c_str());
    std::exit(1);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) Die("cannot read " + path);
    Bytes bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) Die("cannot read " + path);
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) Die("cannot write " + path);
}

void Append16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Append32(Bytes& b, uint32_t v) {
    Append16(b, uint16_t(v));
    Append16(b, uint16_t(v >> 16));
}

Bytes DiskSeed(const Bytes& image, const std::string& chs, uint32_t answers) {
    unsigned c = 0, h = 0, s = 0;
    if (std::sscanf(chs.c_str(), "%u/%u/%u", &c, &h, &s) != 3) Die("bad geometry " + chs);
    Bytes seed;
    Append16(seed, uint16_t(c));
    seed.push_back(uint8_t(h));
    seed.push_back(uint8_t(s));
    Append32(seed, answers);
    size_t records = 0;
    for (size_t at = 0; at + kSector <= image.size() && records < kMaxRecords; at += kSector) {
        static const uint8_t zero[kSector] = {};
        const auto first = image.begin() + std::ptrdiff_t(at);
        if (std::memcmp(image.data() + at, zero, kSector) == 0) continue;
        Append32(seed, uint32_t(at / kSector));
        seed.insert(seed.end(), first, first + kSector);
        ++records;
    }
    return seed;
}

Bytes BootSeed(const Bytes& image, uint32_t answers) {
    if (image.size() < kSector) Die("image shorter than a sector");
    Bytes seed;
    Append32(seed, answers);
    const uint8_t* entry = PartEntry(image.data(), 0);
    seed.insert(seed.end(), entry, entry + kPartEntrySize);
    const size_t start = size_t(Get32(entry, kPeRelativeSectors)) * kSector;
    for (size_t at = start; at < start + kBootSeedSectors * kSector && at + kSector <= image.size(); at += kSector)
        seed.insert(seed.end(), image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + kSector));
    return seed;
}

// The harness's rescue drive (16 sectors per FAT, 16 heads, 63 sectors,
// highest cylinder 127, letter C:) saved with a FAT that marks its head.
Bytes RescueSeed() {
    Bytes file(kRfHeaderSize + 32 * kRfFatSectorSize, 0);
    uint8_t* h = file.data();
    h[kRfPartitionSector + kPartSignatureOffset] = 0x55;
    h[kRfPartitionSector + kPartSignatureOffset + 1] = 0xAA;
    Put16(h + kRfBootArea, 0x0B, 512);
    Put16(h + kRfBootArea, 0x16, 16);
    h[kRfLetterIndex] = 2;
    Put16(h, kRfHeads, 16);
    Put16(h, kRfSectorsPerTrack, 63);
    Put16(h, kRfMaxCylinder, 127);
    Put32(h, kRfFatSectors, 32);
    for (size_t copy = 0; copy < 2; ++copy) {
        uint8_t* fat = h + kRfFatData + copy * 16 * kRfFatSectorSize;
        fat[0] = 0xF8, fat[1] = 0xFF, fat[2] = 0xFF, fat[3] = 0xFF;
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "disk") {
        WriteFile(a[4], DiskSeed(ReadFile(a[1]), a[2], uint32_t(std::stoul(a[3], nullptr, 0))));
    } else if (a.size() == 4 && a[0] == "boot") {
        WriteFile(a[3], BootSeed(ReadFile(a[1]), uint32_t(std::stoul(a[2], nullptr, 0))));
    } else if (a.size() == 4 && a[0] == "messages") {
        const Bytes idx = ReadFile(a[1]), dat = ReadFile(a[2]);
        Bytes seed = {0, 0, 0, 0, 0};
        Append16(seed, uint16_t(idx.size()));
        seed.insert(seed.end(), idx.begin(), idx.end());
        seed.insert(seed.end(), dat.begin(), dat.end());
        WriteFile(a[3], seed);
    } else if (a.size() == 4 && a[0] == "file") {
        Bytes seed = {uint8_t(std::stoul(a[1])), 0, 0, 0, 0};
        const Bytes file = ReadFile(a[2]);
        seed.insert(seed.end(), file.begin(), file.end());
        WriteFile(a[3], seed);
    } else if (a.size() == 2 && a[0] == "rescue") {
        Bytes seed = {2, 0xFF, 0xFF, 0xFF, 0xFF};
        const Bytes file = RescueSeed();
        seed.insert(seed.end(), file.begin(), file.end());
        WriteFile(a[1], seed);
    } else {
        Die("usage: see the head of make_fuzz_seeds.cpp");
    }
    return 0;
}
