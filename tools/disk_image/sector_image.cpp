// Sparse sector store of the test-disk builder and its writer.
#include "tools/disk_image/sector_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/disk_image/build_error.h"

namespace diskimage {

// Stores a disk image as a map from LBA to sector contents and writes it out as a sparse file. A
// sector absent from the map reads as zeros, and Write and Zero keep all-zero sectors out of it.
// Byte access goes through Read and Write, so it keeps the same rule and the same bounds check.
// SaveToFile relies on it to write no more than the sectors with data.
void SectorImage::CheckLba(uint64_t lba) const {
    if (lba >= count_) {
        throw BuildError("sector " + std::to_string(lba) + " is beyond the image's " + std::to_string(count_) +
                         " sectors");
    }
}

SectorBytes SectorImage::Read(uint64_t lba) const {
    CheckLba(lba);
    auto it = sectors_.find(lba);
    if (it == sectors_.end()) return SectorBytes{};
    return it->second;
}

void SectorImage::Write(uint64_t lba, const uint8_t* data) {
    CheckLba(lba);
    bool zero = std::all_of(data, data + kSectorBytes, [](uint8_t b) { return b == 0; });
    if (zero) {
        // Erasing also drops older contents, which would otherwise still be read back.
        sectors_.erase(lba);
        return;
    }
    std::copy(data, data + kSectorBytes, sectors_[lba].begin());
}

void SectorImage::Zero(uint64_t lba, uint64_t count) {
    // Returns first because count - 1 below would wrap around for 0.
    if (count == 0) return;
    CheckLba(lba);
    CheckLba(lba + count - 1);
    // The range is half open: Zero(10, 5) erases sectors 10 to 14. Just stored sectors are
    // visited, so a large range costs little.
    sectors_.erase(sectors_.lower_bound(lba), sectors_.lower_bound(lba + count));
}

uint8_t SectorImage::ReadByte(uint64_t byteOffset) const {
    return Read(byteOffset / kSectorBytes)[byteOffset % kSectorBytes];
}

void SectorImage::WriteByte(uint64_t byteOffset, uint8_t value) {
    // Changes a copy and writes it back whole, so clearing the last non-zero byte removes the
    // sector from the map.
    SectorBytes s = Read(byteOffset / kSectorBytes);
    s[byteOffset % kSectorBytes] = value;
    Write(byteOffset / kSectorBytes, s);
}

void SectorImage::SaveToFile(const std::string& path) const {
    {
        // Truncating discards an older file's data, which would otherwise show through in the
        // areas left unwritten. The scope closes the file before it is resized.
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
        if (!create) throw BuildError("cannot create the image file " + path);
    }
    std::error_code ec;
    std::filesystem::resize_file(path, count_ * kSectorBytes, ec);
    if (ec) throw BuildError("cannot size the image file " + path + ": " + ec.message());
    // Opened with `in` as well, because `out` alone would truncate the file back to length 0.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) throw BuildError("cannot open the image file " + path);
    // Runs of consecutive sectors go out in one write each.
    auto it = sectors_.begin();
    std::vector<char> run;
    while (it != sectors_.end()) {
        uint64_t first = it->first;
        uint64_t next = first;
        run.clear();
        // Sectors 0, 1 and 5 give two runs: 1024 bytes at offset 0 and 512 bytes at offset 2560.
        while (it != sectors_.end() && it->first == next) {
            run.insert(run.end(), it->second.begin(), it->second.end());
            ++next;
            ++it;
        }
        out.seekp(static_cast<std::streamoff>(first * kSectorBytes));
        out.write(run.data(), static_cast<std::streamsize>(run.size()));
    }
    out.flush();
    if (!out) throw BuildError("cannot write the image file " + path);
}

}  // namespace diskimage
