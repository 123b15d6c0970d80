// The files of a disk test: a disk image file made and read back by
// sectors, and the write lines of a trace (scratch names in scratch.h).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_record.h"
#include "support/scratch.h"

// Writes a disk image file of `sectors` sectors, each filled with the low
// byte of its LBA.
inline void WriteLbaFilledDiskFile(const std::filesystem::path& image, uint32_t sectors) {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    std::vector<char> sector(kSectorSize);
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        std::fill(sector.begin(), sector.end(), char(lba & 0xFF));
        out.write(sector.data(), kSectorSize);
    }
}

// `count` sectors of a disk image file from `lba`; what lies past its end
// reads as zeros.
inline std::vector<uint8_t> DiskFileSectors(const std::filesystem::path& image, uint64_t lba, uint64_t count) {
    std::vector<uint8_t> bytes(size_t(count) * kSectorSize);
    std::ifstream in(image, std::ios::binary);
    in.seekg(std::streamoff(lba * kSectorSize));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The "write ..." lines of a trace file.
inline std::vector<std::string> TraceWriteLines(const std::filesystem::path& trace) {
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("write ", 0) == 0) lines.push_back(line);
    return lines;
}
