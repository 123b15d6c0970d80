// A sparse disk image made by a test, attached as the next BIOS hard disk,
// with sector access by CHS for placing and reading back test data.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "platform/host_disk.h"

// The constructor makes an image of zeros and attaches it. Write and Read then work on the file
// directly by LBA, past the disk service, so a test can place data before the code under test runs
// and see afterwards what reached the image. There is no destructor: detaching the disk and
// deleting the file are left to the test.
class ScratchDisk {
public:
    ScratchDisk(const std::filesystem::path& path, uint32_t cylinders, uint32_t heads, uint32_t sectors)
        : path_(path), heads_(heads), sectors_(sectors), cylinders_(cylinders) {
        {
            // The stream is closed at the end of this block, leaving an empty file, because
            // resize_file needs one that exists.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        }
        std::filesystem::resize_file(path_, uint64_t(cylinders) * heads * sectors * kSectorSize);
        std::string error;
        attached_ = host::AttachDisk({path_.string(), cylinders, heads, sectors}, false, error);
        EXPECT_TRUE(attached_) << error;
        // The newest disk has the highest index, so this holds only straight after the attach.
        index_ = host::DiskCount() - 1;
    }

    // Sectors count from 1, cylinders and heads from 0: with 16 heads and 63 sectors, 1/0/1 is LBA
    // 1008.
    uint64_t Lba(uint32_t c, uint32_t h, uint32_t s) const { return (uint64_t(c) * heads_ + h) * sectors_ + s - 1; }

    void Write(uint64_t lba, const std::vector<uint8_t>& bytes) const {
        std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(lba * kSectorSize));
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        f.flush();
        host::DropReadAhead();  // written behind the disk service's back
    }
    void WriteChs(uint32_t c, uint32_t h, uint32_t s, const std::vector<uint8_t>& bytes) const {
        Write(Lba(c, h, s), bytes);
    }
    // The result has count sectors even when the file ends sooner; the bytes past its end stay
    // zero.
    std::vector<uint8_t> Read(uint64_t lba, uint32_t count = 1) const {
        std::ifstream f(path_, std::ios::binary);
        f.seekg(std::streamoff(lba * kSectorSize));
        std::vector<uint8_t> bytes(size_t(count) * kSectorSize);
        f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }

    // The record discovery would make for this disk.
    PhysicalDrive Physical() const {
        PhysicalDrive p{};
        p.MediaByte = 0xF8;
        p.DriveIndex = static_cast<uint16_t>(index_);
        p.BiosDrive = static_cast<uint16_t>(0x80 + index_);
        p.Heads = static_cast<uint16_t>(heads_);
        p.SectorsPerTrack = static_cast<uint16_t>(sectors_);
        // The highest cylinder number, not the count: 1024 cylinders give 1023.
        p.MaxCylinder = static_cast<uint16_t>(cylinders_ - 1);
        p.SectorsPerCylinder = heads_ * sectors_;
        return p;
    }
    int Index() const { return index_; }

private:
    std::filesystem::path path_;
    uint32_t heads_, sectors_, cylinders_;
    bool attached_ = false;
    int index_ = -1;
};
