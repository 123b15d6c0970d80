// A small disk image for the FAT16 image tests: every sector carries its own
// LBA in a recognisable pattern, one partition starts at (0, 1, 1) (LBA 63),
// and the drive record's boot area holds only the fields the tests set.
// Also the helpers that read an image region back and the trace's writes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "fat/fat_image.h"

namespace fat16test {

namespace fs = std::filesystem;

// A fresh folder of the test's own in the build tree (tests run side by
// side, and so do builds in other folders).
inline fs::path TestDir(const char* prefix) { return ScratchFolder(prefix, fs::path(TOV_BINARY_DIR) / "test-scratch"); }

// `count` bytes of a file from `from` (to its end when count is 0).
inline std::vector<uint8_t> FileBytes(const fs::path& path, uint64_t from = 0, uint64_t count = 0) {
    if (count == 0) count = fs::file_size(path) - from;
    std::vector<uint8_t> bytes(count);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(uint64_t(in.gcount()), count) << path;
    return bytes;
}

// A digest of the bytes of a file from `from` to `to`, read in chunks.
inline uint64_t FileDigest(const fs::path& path, uint64_t from, uint64_t to) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from));
    std::vector<char> chunk(1 << 20);
    uint64_t h = 1469598103934665603ull;
    for (uint64_t left = to - from; left > 0 && in;) {
        in.read(chunk.data(), std::streamsize(std::min<uint64_t>(left, chunk.size())));
        const size_t got = size_t(in.gcount());
        for (size_t i = 0; i < got; ++i) h = (h ^ uint8_t(chunk[i])) * 1099511628211ull;
        left -= got;
    }
    return h;
}

// The "write ..." lines of a trace file.
inline std::vector<std::string> TraceWrites(const fs::path& trace) { return TraceWriteLines(trace); }

// The trace line of a write of `count` sectors at absolute LBA `lba`.
inline std::string WriteLine(uint64_t lba, uint32_t heads, uint32_t perTrack, bool ok, uint32_t count = 1) {
    char line[64];
    std::snprintf(line, sizeof line, "write 0x80 %u %u %u %u %s", unsigned(lba / (heads * perTrack)),
                  unsigned(lba / perTrack % heads), unsigned(lba % perTrack + 1), count, ok ? "ok" : "fail");
    return line;
}

// The trace lines of a FAT of `sectors` sectors written from `lba` on:
// calls of up to 64 sectors; where sector `failing` (-1: none) does not
// take the write, its call fails and is written again a sector at a time
// up to the failing one.
inline std::vector<std::string> FatWriteLines(uint64_t lba, uint32_t sectors, uint32_t heads, uint32_t perTrack,
                                              int64_t failing = -1) {
    constexpr uint32_t kCall = 64;
    std::vector<std::string> lines;
    for (uint32_t at = 0; at < sectors; at += kCall) {
        const uint32_t count = sectors - at < kCall ? sectors - at : kCall;
        const bool fails = failing >= at && failing < int64_t(at) + count;
        lines.push_back(WriteLine(lba + at, heads, perTrack, !fails, count));
        if (!fails) continue;
        if (count > 1)
            for (uint32_t k = at; k <= uint32_t(failing); ++k)
                lines.push_back(WriteLine(lba + k, heads, perTrack, k != uint32_t(failing)));
        break;
    }
    return lines;
}

// `bytes` bytes of the drive's image block from `offset`.
// `bytes` bytes of the drive's image block from `offset` (in moves of at
// most 32 KB, as one block move allows).
inline std::vector<uint8_t> BlockBytes(const LogicalDrive* drive, uint32_t offset, uint32_t bytes) {
    std::vector<uint8_t> out(bytes);
    constexpr uint32_t kChunk = 32768;
    for (uint32_t done = 0; done < bytes; done += kChunk) {
        const uint32_t n = std::min(kChunk, bytes - done);
        EXPECT_EQ(MoveFatImage(gApp, drive, out.data() + done, n, offset + done, FromExt), 0);
    }
    return out;
}

// One FAT copy region (1, 2 or 3) of the drive's image.
inline std::vector<uint8_t> Region(const LogicalDrive* drive, uint16_t copy) {
    const uint32_t size = uint32_t(FatSectors16(drive)) * kBsSectorBytes;
    return BlockBytes(drive, (copy - 1u) * size, size);
}

// The primary and secondary regions one after the other, as the FAT area
// of the disk should hold them after STEP 5.
inline std::vector<uint8_t> Regions12(const LogicalDrive* drive) {
    std::vector<uint8_t> both = Region(drive, PrimaryFat);
    const auto second = Region(drive, SecondaryFat);
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

class PatternDisk : public AppFixture {
protected:
    static constexpr uint32_t kCylinders = 4, kHeads = 16, kPerTrack = 63;
    static constexpr uint32_t kSectors = kCylinders * kHeads * kPerTrack;
    static constexpr uint32_t kPartitionLba = 63;

    // The byte each sector holds at `i`: its LBA spread over the sector.
    static uint8_t PatternByte(uint64_t lba, size_t i) { return uint8_t((lba * 7 + i * 3 + (lba >> 8)) & 0xFF); }
    static std::vector<uint8_t> PatternSector(uint64_t lba) {
        std::vector<uint8_t> s(kSectorSize);
        for (size_t i = 0; i < s.size(); ++i) s[i] = PatternByte(lba, i);
        return s;
    }

    void SetUp() override {
        AppFixture::SetUp();
        dir = TestDir("tov-fat16");
        image = dir / "disk.img";
        trace = dir / "trace.txt";
        {
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            for (uint32_t lba = 0; lba < kSectors; ++lba) {
                const std::vector<uint8_t> s = PatternSector(lba);
                out.write(reinterpret_cast<const char*>(s.data()), kSectorSize);
            }
        }
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;

        PhysicalDrive physical{};
        physical.BiosDrive = 0x80;
        physical.Heads = kHeads;
        physical.SectorsPerTrack = kPerTrack;
        physical.MaxCylinder = kCylinders - 1;
        physical.SectorsPerCylinder = kHeads * kPerTrack;
        const DiskRequest start{0x80, 0, 0, 1, 1};
        drive = MakeProbeDrive(&physical, &start);
        ASSERT_NE(drive, nullptr);
        Put32(PartEntry(drive->PartitionSector, 0), kPeTotalSectors, kSectors - kPartitionLba);
        drive->FileSystemType = FsStdDos;
        SetBoot(kSectorSize, 5, 2);
    }
    void TearDown() override {
        if (drive) ReleaseFatImage(gApp, drive);
        FreeGroup({drive});
        host::CloseTrace();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }

    // One reserved sector: the FAT area starts at sector 1.
    void SetBoot(uint16_t bytesPerSector, uint16_t fatSectors, uint8_t fats) {
        Put16(drive->BootArea, kBsReservedSectors, 1);
        Put16(drive->BootArea, kBsBytesPerSector, bytesPerSector);
        Put16(drive->BootArea, kBsFatLength16, fatSectors);
        Put8(drive->BootArea, kBsFatCount, fats);
    }
    void OpenTrace() {
        std::string error;
        ASSERT_TRUE(host::OpenTrace(trace.string(), error)) << error;
    }
    std::vector<std::string> Writes() {
        host::CloseTrace();
        return TraceWrites(trace);
    }
    // `count` sectors of the image file from partition sector `sector`.
    std::vector<uint8_t> DiskSectors(uint32_t sector, uint32_t count) const {
        const std::vector<uint8_t> all = FileBytes(image);
        const size_t from = size_t(kPartitionLba + sector) * kSectorSize;
        return {all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(from + size_t(count) * kSectorSize)};
    }
    std::vector<uint8_t> PatternSectors(uint32_t sector, uint32_t count) const {
        std::vector<uint8_t> out;
        for (uint32_t k = 0; k < count; ++k) {
            const std::vector<uint8_t> s = PatternSector(kPartitionLba + sector + k);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }

    fs::path dir, image, trace;
    LogicalDrive* drive = nullptr;
};

}  // namespace fat16test
