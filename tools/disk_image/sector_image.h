// A disk image held as its non-zero sectors only, saved as a sparse file.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "tools/disk_image/geometry.h"

namespace diskimage {

using SectorBytes = std::array<uint8_t, kSectorBytes>;

class SectorImage {
public:
    explicit SectorImage(uint64_t sectorCount = 0) : count_(sectorCount) {}

    uint64_t SectorCount() const { return count_; }
    SectorBytes Read(uint64_t lba) const;
    void Write(uint64_t lba, const uint8_t* data);  // 512 bytes
    void Write(uint64_t lba, const SectorBytes& data) { Write(lba, data.data()); }
    void Zero(uint64_t lba, uint64_t count);

    // Byte access for fields that the damage operations change.
    uint8_t ReadByte(uint64_t byteOffset) const;
    void WriteByte(uint64_t byteOffset, uint8_t value);

    // The sectors that hold any non-zero byte, by LBA.
    const std::map<uint64_t, SectorBytes>& NonZeroSectors() const { return sectors_; }

    // Writes the image: the file gets its full length by resizing, and only
    // the non-zero sectors are written, so the zero areas stay holes.
    // Throws BuildError naming the file when the host refuses.
    void SaveToFile(const std::string& path) const;

private:
    void CheckLba(uint64_t lba) const;
    uint64_t count_;
    std::map<uint64_t, SectorBytes> sectors_;
};

}  // namespace diskimage
