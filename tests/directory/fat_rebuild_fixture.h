// A test disk for the STEP 2 rebuild: one FAT16 or FAT32 volume made by the
// test-disk builder (standard or custom tree, with damage applied), saved to
// a scratch file, attached as the first BIOS disk, selected, with its FAT
// image loaded; helpers read FAT entries and regions of the image, write the
// image back as STEP 5 does and run the outside checks on the result.
#pragma once
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "directory/fat_rebuild.h"
#include "fat/pending_sectors.h"
#include "fat16/fat_image16.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/builder_drive.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "tests/tools/disk_oracle.h"
#include "tools/disk_image/damage.h"
#include "tools/disk_image/disk_builder.h"
#include "ui/screen_fixture.h"
#include "fat/fat_image.h"

namespace rebuildtest {

namespace fs = std::filesystem;
using namespace diskimage;

// The smallest healthy FAT16 volume (about 130 MB) and FAT32 one (40 MB).
inline constexpr DiskGeometry kFat16Geometry{270, 16, 63};
inline constexpr DiskGeometry kFat32Geometry{20, 64, 63};

class RebuildDisk : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = ScratchFolder("rebuild", fs::path(TOV_BINARY_DIR) / "test-scratch");
        image = dir / "disk.img";
        trace = dir / "trace.txt";
    }
    void TearDown() override {
        host::CloseTrace();
        if (drive) {
            ReleaseFatImage(gApp, drive.get());
            ListFree(drive->ExtraSectors);
            drive->ExtraSectors = nullptr;
        }
        gApp->selectedDrive = nullptr;
        host::ClearDiskFaults();
        host::DetachAllDisks();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        HeadlessScreen::TearDown();
    }

    // Builds the disk (the standard tree unless `tree` is given), applies the
    // damage kinds in order and then `edit`, saves, attaches and loads the
    // FAT image.
    // `shape` sets the plan's later-day shapes.
    void MakeDisk(bool fat32, const std::vector<std::string>& damage = {}, const FileTree* tree = nullptr,
                  const std::function<void(BuiltDisk&)>& edit = {},
                  const std::function<void(VolumePlan&)>& shape = {}) {
        const DiskGeometry g = fat32 ? kFat32Geometry : kFat16Geometry;
        const VolumeKind kind = fat32 ? VolumeKind::Fat32 : VolumeKind::Fat16Dos5;
        built = tree ? OneVolumeDisk(g, kind, TreeKind::Custom, *tree, shape)
                     : OneVolumeDisk(g, kind, TreeKind::Standard, {}, shape);
        healthyFat = FatArea();
        for (const std::string& kind : damage) ApplyDamage(*built, {kind, 'C', ""});
        if (edit) edit(*built);
        built->image.SaveToFile(image.string());
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), g.cylinders, g.heads, g.sectorsPerTrack}, false, error)) << error;

        drive = DriveForVolume(*built, Volume(), fat32 ? FsFat32 : FsStdDos);
        drive->FatStatus = StatusDamaged | 0x5;
        gApp->selectedDrive = drive.get();
        ASSERT_EQ(fat32 ? LoadFatImage32(gApp, drive.get()) : LoadFatImage16(gApp, drive.get()), 0);
    }

    // Bytes of a cluster on a volume of the fixture's geometry.
    static uint32_t ClusterBytesFor(bool fat32) {
        const DiskGeometry g = fat32 ? kFat32Geometry : kFat16Geometry;
        const uint32_t total = g.cylinders * g.heads * g.sectorsPerTrack - g.sectorsPerTrack;
        return (fat32 ? Fat32SectorsPerCluster(total) : Fat16SectorsPerCluster(total)) * kSectorSize;
    }
    // Changes `count` bytes of a directory entry the builder wrote, from
    // `offset`, to the little-endian bytes of `value`.
    static void EditEntry(BuiltDisk& disk, const std::string& path, unsigned offset, uint32_t value,
                          unsigned count = 1) {
        const WrittenEntry* e = disk.volumes.at(0).Find(path);
        ASSERT_NE(e, nullptr) << path;
        for (unsigned i = 0; i < count; ++i) disk.image.WriteByte(e->entryByte + offset + i, uint8_t(value >> (8 * i)));
    }

    bool Fat32() const { return Volume().layout.fat32; }
    // An entry as STEP 5 would leave it: from its pending sector where the
    // run changed it, else from the image.
    std::vector<uint8_t> RepairedEntry(const std::string& path) const { return RepairedAt(Entry(path).entryByte); }
    // The 32 bytes at image offset `at`, as STEP 5 would leave them.
    std::vector<uint8_t> RepairedAt(uint64_t at) const {
        std::vector<uint8_t> e(kDirEntrySize);
        if (const ExtraSector* x = FindPendingSector(drive->ExtraSectors, uint32_t(at / kSectorSize))) {
            std::memcpy(e.data(), x->Repaired + at % kSectorSize, kDirEntrySize);
        } else {
            std::ifstream f(image, std::ios::binary);
            f.seekg(std::streamoff(at));
            f.read(reinterpret_cast<char*>(e.data()), kDirEntrySize);
        }
        return e;
    }
    uint32_t FirstClusterOf(const std::string& path) const {
        const std::vector<uint8_t> e = RepairedEntry(path);
        return (Fat32() ? uint32_t(Get16(e.data(), kDeStartHi)) << 16 : 0u) | Get16(e.data(), kDeStart);
    }
    const BuiltVolume& Volume() const { return built->volumes.at(0); }
    const WrittenEntry& Entry(const std::string& path) const {
        const WrittenEntry* e = Volume().Find(path);
        EXPECT_NE(e, nullptr) << path;
        return *e;
    }

    int Rebuild() { return Fat32() ? RebuildFat32(gApp, drive.get()) : RebuildFat16(gApp, drive.get()); }

    uint32_t Get(uint32_t cluster, uint16_t copy) const {
        return Fat32() ? GetFatEntry32(gApp, drive.get(), cluster, copy)
                       : GetFatEntry16(gApp, drive.get(), uint16_t(cluster), copy);
    }
    // Sets an entry in the FAT copies of the image as the disk held them.
    void SetBoth(uint32_t cluster, uint32_t value) {
        for (uint16_t copy : {PrimaryFat, SecondaryFat}) {
            if (Fat32())
                SetFatEntry32(gApp, drive.get(), cluster, value, copy);
            else
                SetFatEntry16(gApp, drive.get(), uint16_t(cluster), uint16_t(value), copy);
        }
    }
    void Set(uint32_t cluster, uint32_t value, uint16_t copy) {
        if (Fat32())
            SetFatEntry32(gApp, drive.get(), cluster, value, copy);
        else
            SetFatEntry16(gApp, drive.get(), uint16_t(cluster), uint16_t(value), copy);
    }
    uint32_t Eoc() const { return Fat32() ? 0x0FFFFFFFu : 0xFFFFu; }

    // The chain of `cluster` in a copy of the image, at most `limit` long.
    std::vector<uint32_t> Chain(uint32_t cluster, uint16_t copy, size_t limit = 100000) const {
        std::vector<uint32_t> chain;
        const uint32_t end = Fat32() ? 0x0FFFFFF0u : 0xFFF0u;
        while (cluster >= 2 && cluster < end && chain.size() < limit) {
            chain.push_back(cluster);
            cluster = Get(cluster, copy);
        }
        return chain;
    }

    uint32_t FatSectors() const { return Volume().layout.fatLength; }
    // One region (copy 1, 2 or 3) of the FAT image.
    std::vector<uint8_t> Region(uint16_t copy) const {
        const uint32_t size = FatSectors() * kBsSectorBytes;
        std::vector<uint8_t> out(size);
        constexpr uint32_t kChunk = 32768;
        for (uint32_t done = 0; done < size; done += kChunk) {
            const uint32_t n = std::min(kChunk, size - done);
            EXPECT_EQ(MoveFatImage(gApp, drive.get(), out.data() + done, n, (copy - 1u) * size + done, FromExt),
                      0);
        }
        return out;
    }
    // Where two FAT regions first differ, as entry number and values.
    std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        const unsigned width = Fat32() ? 4 : 2;
        if (a.size() != b.size()) return "sizes differ";
        for (size_t i = 0; i + width <= a.size(); i += width) {
            const uint32_t x = width == 4 ? Get32(a.data(), i) : Get16(a.data(), i);
            const uint32_t y = width == 4 ? Get32(b.data(), i) : Get16(b.data(), i);
            if (x != y) return "entry " + std::to_string(i / width) + ": " + std::to_string(x) + " vs " + std::to_string(y);
        }
        return "equal";
    }
    // The first FAT copy as the builder's image holds it now.
    std::vector<uint8_t> FatArea() const {
        const BuiltVolume& v = Volume();
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < v.layout.fatLength; ++i) {
            const auto s = built->image.Read(v.place.startLba + v.layout.reservedSectors + i);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }

    // STEP 5's writer over the attached copy of the image.
    void WriteBack() {
        ASSERT_EQ(Fat32() ? WriteFatImage32(gApp, drive.get()) : WriteFatImage16(gApp, drive.get()), 0);
        host::FlushDisks();
    }
    // fsck.fat -n finds nothing on the volume, and every file of the
    // builder's tree reads back through mtools.
    void ExpectSoundAndReadable() {
        oracle::TempDir temp;
        const std::string volume = oracle::ExtractVolume(temp, image.string(), Volume());
        const oracle::CommandResult fsck = oracle::Fsck(temp, volume);
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        oracle::ExpectTreeReadsBack(temp, image.string(), Volume());
    }

    // After a damage that cut a file's chain: fsck.fat finds the volume
    // sound, every file of the builder's tree is intact, and so no fewer
    // than `fsck.fat -a` keeps on the same damage.
    void ExpectEveryFileKept(const oracle::TempDir& temp, size_t fsckKeeps) {
        const std::string volume = oracle::ExtractVolume(temp, image.string(), Volume());
        const oracle::CommandResult fsck = oracle::Fsck(temp, volume);
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        const size_t total = std::count_if(Volume().entries.begin(), Volume().entries.end(),
                                           [](const WrittenEntry& e) { return !e.directory && !e.deleted; });
        const size_t kept = oracle::IntactFiles(temp, oracle::Quote(volume), Volume(), "rebuilt");
        EXPECT_GE(kept, fsckKeeps);
        EXPECT_EQ(kept, total) << "fsck.fat -a keeps " << fsckKeeps;
        RecordProperty("intact", std::to_string(kept) + "/" + std::to_string(total) + ", fsck.fat -a " +
                                     std::to_string(fsckKeeps));
    }

    void OpenTrace() {
        std::string error;
        ASSERT_TRUE(host::OpenTrace(trace.string(), error)) << error;
    }
    // The "write ..." lines of the trace so far.
    std::vector<std::string> TraceWrites() {
        host::CloseTrace();
        return TraceWriteLines(trace);
    }
    // The trace line of a write of `count` sectors at absolute LBA `lba`.
    std::string WriteLine(uint64_t lba, unsigned count) const {
        const DiskGeometry& g = built->geometry;
        char line[64];
        std::snprintf(line, sizeof line, "write 0x80 %u %u %u %u ok", unsigned(lba / (g.heads * g.sectorsPerTrack)),
                      unsigned(lba / g.sectorsPerTrack % g.heads), unsigned(lba % g.sectorsPerTrack + 1), count);
        return line;
    }
    // Absolute LBA of the first sector of a cluster.
    uint64_t ClusterLba(uint32_t cluster) const {
        const BuiltVolume& v = Volume();
        return v.place.startLba + v.layout.dataStart + uint64_t(cluster - 2) * v.layout.sectorsPerCluster;
    }
    // The bytes of the attached image file from `lba`, `count` sectors.
    std::vector<uint8_t> DiskSectors(uint64_t lba, uint32_t count) const {
        return DiskFileSectors(image, lba, count);
    }

    fs::path dir, image, trace;
    std::unique_ptr<BuiltDisk> built;
    std::unique_ptr<LogicalDrive> drive;
    std::vector<uint8_t> healthyFat;
    MessageRecorder messages;
};

}  // namespace rebuildtest
