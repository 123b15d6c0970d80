// START's FAT analysis, the STEP 2 rebuild and the STEP 5 writer on volumes
// made by mkfs.fat with trees written by mtools, each with one kind of FAT
// damage: afterwards fsck.fat -n finds the volume sound and every file reads
// back identical through mtools; where the damage itself leaves a file
// without evidence of its clusters, no fewer files are intact than
// fsck.fat -a keeps on the same damage, and no cross-link or loop is left.
#include <gtest/gtest.h>

#include <functional>

#include "core/app_record.h"
#include "directory/fat_rebuild.h"
#include "fat16/fat_analysis16.h"
#include "fat16/fat_image16.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_analysis32.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "memory/list.h"
#include "mkfs_volume.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "ui/screen_fixture.h"

namespace {

using mkfsvolume::FatFile;

// What a damage kind may use: the image's FAT area and mtools' cluster lists.
struct Damage {
    const FatFile& fat;
    std::function<std::vector<uint32_t>(const std::string&)> clusters;
};

struct DamageCase {
    const char* name;
    std::function<void(const Damage&)> apply;
    // Files the damage leaves without evidence of some of their clusters
    // (a cross-link takes one from each of two files).
    size_t filesHit = 0;
    bool fat32Only = false;
};

const std::vector<DamageCase>& Cases() {
    static const std::vector<DamageCase> cases = {
        {"healthy", [](const Damage&) {}},
        {"fat1_zeroed", [](const Damage& d) { d.fat.Zero(0, d.fat.FatBytes()); }},
        {"fat2_zeroed", [](const Damage& d) { d.fat.Zero(1, d.fat.FatBytes()); }},
        {"fat1_first_sector_zeroed", [](const Damage& d) { d.fat.Zero(0, 512); }},
        {"both_first_sectors_zeroed",
         [](const Damage& d) {
             d.fat.Zero(0, 512);
             d.fat.Zero(1, 512);
         },
         1},  // FRAG.BIN's pieces lay there: nothing tells them apart
        {"copies_differ_in_one_entry",
         [](const Damage& d) { d.fat.Set(d.clusters("FRAG.BIN")[0], d.clusters("A1.BIN")[0], 1); }},
        {"chain_cut_in_one_copy", [](const Damage& d) { d.fat.Set(d.clusters("EXACT.BIN")[0], d.fat.Eoc(), 0); }},
        {"cross_link",
         [](const Damage& d) {
             const auto frag = d.clusters("FRAG.BIN");
             d.fat.SetBoth(frag[frag.size() - 2], d.clusters("OLD/MID/NOTE.TXT").back());
         },
         2},
        {"loop",
         [](const Damage& d) {
             const auto exact = d.clusters("EXACT.BIN");
             d.fat.SetBoth(exact.back(), exact.front());
         }},
        {"lost_link_of_a_directory",
         [](const Damage& d) { d.fat.SetBoth(d.clusters("MANY")[0], 0); }},
        {"lost_directory_cluster_holding_a_subdirectory",
         [](const Damage& d) {
             const auto many = d.clusters("MANY");
             d.fat.SetBoth(many[0], d.fat.Eoc());
             d.fat.SetBoth(many[1], 0);
         },
         0, true},
        {"bad_mark_in_one_copy", [](const Damage& d) { d.fat.Set(d.fat.Clusters() - 5, d.fat.Bad(), 1); }},
    };
    return cases;
}

struct Param {
    size_t row;
    bool fat32;
};

class MkfsVolumeRepair : public HeadlessScreen, public testing::WithParamInterface<Param> {
protected:
    void TearDown() override {
        host::CloseTrace();
        if (drive) {
            ReleaseFatImage(gApp, drive.get());
            ListFree(drive->ExtraSectors);
        }
        gApp->selectedDrive = nullptr;
        host::DetachAllDisks();
        HeadlessScreen::TearDown();
    }

    // The drive record START makes for the volume: its partition sector and
    // boot area as found, the disk's geometry.
    void MakeDrive(const mkfsvolume::Disk& disk) {
        drive = std::make_unique<LogicalDrive>();
        drive->LetterIndex = 2;
        drive->FileSystemType = disk.fat32 ? FsFat32 : FsStdDos;
        const auto mbr = DiskFileSectors(disk.image, 0, 1);
        std::memcpy(drive->PartitionSector, mbr.data(), kSectorSize);
        std::memcpy(drive->PartitionSectorAsFound, mbr.data(), kSectorSize);
        const auto boot = DiskFileSectors(disk.image, mkfsvolume::kStartLba, 3);
        std::memcpy(drive->BootArea, boot.data(), kBootAreaSize);
        std::memcpy(drive->BootAreaAsFound, boot.data(), kBootAreaSize);
        drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, uint16_t(mkfsvolume::kHeads),
                                        uint16_t(mkfsvolume::kSectorsPerTrack), uint16_t(disk.cylinders - 1),
                                        mkfsvolume::kHeads * mkfsvolume::kSectorsPerTrack};
    }

    std::unique_ptr<LogicalDrive> drive;
    MessageRecorder messages;
};

std::string VolumeFile(const oracle::TempDir& dir, const std::string& image, const char* name) {
    const std::string out = dir.File(name);
    oracle::Run(dir, "dd if=" + oracle::Quote(image) + " of=" + oracle::Quote(out) + " bs=512 skip=" +
                         std::to_string(mkfsvolume::kStartLba) + " conv=sparse status=none");
    return out;
}

// The files that read back with their size and checksum: at their own
// path, or (moved with an attached directory cluster) in the root.
size_t IntactFiles(const oracle::TempDir& dir, const std::string& volume, const mkfsvolume::Disk& disk,
                   std::vector<std::string>* missing) {
    size_t intact = 0;
    const std::string out = dir.File("read.bin");
    for (const mkfsvolume::HostFile& f : disk.files) {
        bool ok = false;
        for (const std::string& path : {f.path, f.path.rfind("MANY/", 0) == 0 ? f.path.substr(5) : std::string()}) {
            if (path.empty() || ok) continue;
            std::remove(out.c_str());
            oracle::Run(dir, "mcopy -n -i " + oracle::Quote(volume) + " " + oracle::Quote("::/" + path) +
                                 " " + oracle::Quote(out));
            const std::string bytes = oracle::ReadText(out);
            ok = bytes.size() == f.size &&
                 diskimage::Crc32(std::vector<uint8_t>(bytes.begin(), bytes.end())) == f.crc;
        }
        intact += ok;
        if (!ok && missing) missing->push_back(f.path);
    }
    return intact;
}

TEST_P(MkfsVolumeRepair, StartToStep5KeepsEveryFileThereIsEvidenceFor) {
    const DamageCase& c = Cases()[GetParam().row];
    const bool fat32 = GetParam().fat32;
    oracle::TempDir dir;
    const std::unique_ptr<mkfsvolume::Disk> disk = mkfsvolume::BuildDisk(dir, fat32);
    ASSERT_TRUE(disk);
    ASSERT_FALSE(HasFailure()) << "the volume could not be built";
    const FatFile fat(disk->image, fat32);
    {
        const oracle::CommandResult sound = oracle::Fsck(dir, VolumeFile(dir, disk->image, "built.img"));
        ASSERT_EQ(sound.status, 0) << "the volume as built\n" << sound.output;
        const auto frag = mkfsvolume::ClustersOf(dir, disk->image, "FRAG.BIN");
        ASSERT_EQ(frag.size(), 5u);
        ASSERT_NE(frag.back() - frag.front(), 4u) << "FRAG.BIN is fragmented";
        ASSERT_EQ(mkfsvolume::ClustersOf(dir, disk->image, "END.BIN").back(), fat.Clusters() + 1);
        ASSERT_EQ(mkfsvolume::ClustersOf(dir, disk->image, "MANY").size(), 2u);
    }
    c.apply({fat, [&](const std::string& path) { return mkfsvolume::ClustersOf(dir, disk->image, path); }});
    const uint32_t badCluster = fat.Clusters() - 5;
    // What fsck.fat -a keeps of the same damage.
    size_t fsckFiles = 0;
    if (c.filesHit > 0) {
        const std::string copy = VolumeFile(dir, disk->image, "fsck-a.img");
        oracle::Run(dir, "fsck.fat -a " + oracle::Quote(copy));
        fsckFiles = IntactFiles(dir, oracle::Quote(copy), *disk, nullptr);
    }

    // START: the FAT analysis over the drive as found, then the image kept.
    std::string error;
    ASSERT_TRUE(host::AttachDisk({disk->image, disk->cylinders, mkfsvolume::kHeads, mkfsvolume::kSectorsPerTrack},
                                 false, error))
        << error;
    MakeDrive(*disk);
    const uint32_t findings = fat32 ? AnalyseFat32(drive.get()) : AnalyseFat16(drive.get());
    if (std::string(c.name) == "healthy") EXPECT_EQ(findings, 0u) << "a healthy volume has no FAT findings";
    drive->FatStatus = findings ? StatusDamaged | findings : StatusClean;
    gApp->selectedDrive = drive.get();
    ASSERT_EQ(fat32 ? LoadFatImage32(gApp, drive.get()) : LoadFatImage16(gApp, drive.get()), 0);

    // STEP 2: the rebuild writes nothing.
    const std::string trace = dir.File("trace.txt");
    ASSERT_TRUE(host::OpenTrace(trace, error)) << error;
    ASSERT_EQ(fat32 ? RebuildFat32(gApp, drive.get()) : RebuildFat16(gApp, drive.get()), 0);
    host::CloseTrace();
    EXPECT_TRUE(TraceWriteLines(trace).empty()) << "nothing is written before STEP 5";
    EXPECT_EQ(drive->FatStatus, StatusRepairPending);

    // STEP 5.
    ASSERT_EQ(fat32 ? WriteFatImage32(gApp, drive.get()) : WriteFatImage16(gApp, drive.get()), 0);
    host::FlushDisks();

    const std::string volume = VolumeFile(dir, disk->image, "repaired.img");
    const oracle::CommandResult fsck = oracle::Fsck(dir, volume);
    std::vector<std::string> missing;
    const size_t intact = IntactFiles(dir, oracle::Quote(volume), *disk, &missing);
    if (c.filesHit > 0) {
        EXPECT_GE(intact, fsckFiles) << fsck.output;
        EXPECT_GE(intact + c.filesHit, disk->files.size()) << "only the files hit are short: " << testing::PrintToString(missing);
        EXPECT_EQ(fsck.output.find("share"), std::string::npos) << fsck.output;
        EXPECT_EQ(fsck.output.find("loop"), std::string::npos) << fsck.output;
    } else {
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        EXPECT_EQ(intact, disk->files.size()) << testing::PrintToString(missing);
    }
    if (std::string(c.name) == "bad_mark_in_one_copy") {
        const FatFile written(disk->image, fat32);
        EXPECT_EQ(written.Get(badCluster, 0), fat.Bad());
        EXPECT_EQ(written.Get(badCluster, 1), fat.Bad());
    }
}

std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (bool fat32 : {false, true})
        for (size_t row = 0; row < Cases().size(); ++row)
            if (fat32 || !Cases()[row].fat32Only) params.push_back({row, fat32});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Damage, MkfsVolumeRepair, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& info) {
                             return std::string(info.param.fat32 ? "fat32_" : "fat16_") + Cases()[info.param.row].name;
                         });

}  // namespace

namespace {

// 64 KB clusters and a root of 4,096 entries: no cluster size, sector count
// or entry count is cut to fewer bits on the way, so every file of the root
// is chained from the second copy when the first is zeroed.
TEST_F(MkfsVolumeRepair, WideClustersAndALargeRootKeepEveryFile) {
    oracle::TempDir dir;
    auto disk = std::make_unique<mkfsvolume::Disk>();
    disk->cylinders = 150;
    disk->image = dir.File("disk.img");
    const uint64_t sectors = uint64_t(disk->cylinders) * mkfsvolume::kHeads * mkfsvolume::kSectorsPerTrack;
    const std::string img = oracle::Quote(disk->image);
    ASSERT_EQ(oracle::Run(dir, "truncate -s " + std::to_string(sectors * 512) + " " + img).status, 0);
    ASSERT_EQ(oracle::Run(dir, "printf 'start=63, size=" + std::to_string(sectors - 63) +
                                   ", type=6\\n' | sfdisk -q --no-reread --no-tell-kernel " + img)
                  .status,
              0);
    const oracle::CommandResult made = oracle::Run(
        dir, "mkfs.fat -F 16 -r 4096 -s 128 --offset 63 -h 63 -g 64/63 " + img + " " +
                 std::to_string((sectors - 63) / 2));
    ASSERT_EQ(made.status, 0) << made.output;
    std::string files;
    for (unsigned i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "R%03u.BIN", i);
        mkfsvolume::detail::HostFileOf(dir, *disk, dir.File(name), name, 1000 + 70000 * (i % 3), i, "");
        files += " " + oracle::Quote(dir.File(name));
    }
    ASSERT_EQ(oracle::Run(dir, "mcopy -m -i " + mkfsvolume::Mtools(disk->image) + files + " ::/").status, 0);
    const FatFile fat(disk->image, false);
    ASSERT_EQ(fat.ClusterBytes(), 65536u);
    const std::vector<uint8_t> healthy = fat.Region(1);
    fat.Zero(0, fat.FatBytes());

    std::string error;
    ASSERT_TRUE(host::AttachDisk({disk->image, disk->cylinders, mkfsvolume::kHeads, mkfsvolume::kSectorsPerTrack},
                                 false, error))
        << error;
    MakeDrive(*disk);
    gApp->selectedDrive = drive.get();
    ASSERT_EQ(LoadFatImage16(gApp, drive.get()), 0);
    ASSERT_EQ(RebuildFat16(gApp, drive.get()), 0) << testing::PrintToString(messages.Numbers());
    ASSERT_EQ(WriteFatImage16(gApp, drive.get()), 0);
    host::FlushDisks();

    EXPECT_TRUE(fat.Region(0) == healthy) << "the rebuilt FAT is the one mkfs.fat and mtools left";
    const std::string volume = VolumeFile(dir, disk->image, "repaired.img");
    const oracle::CommandResult fsck = oracle::Fsck(dir, volume);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    EXPECT_EQ(IntactFiles(dir, oracle::Quote(volume), *disk, nullptr), disk->files.size());
}

}  // namespace

namespace {

// A boot sector whose total cuts the volume short of END.BIN, the file in
// its last four clusters: while a FAT copy still chains the file's clusters
// past the new end, STEP 2 does not build a FAT that would lose them
// (message 68 names the first such cluster), leaves the copies as they were
// and writes nothing; once no copy holds them there, the file is passed over
// as any entry outside the volume is.
TEST_F(MkfsVolumeRepair, CutShortVolumeIsNotRebuiltWhileACopyChainsPastItsEnd) {
    for (const bool fat32 : {false, true}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        oracle::TempDir dir;
        const std::unique_ptr<mkfsvolume::Disk> disk = mkfsvolume::BuildDisk(dir, fat32);
        ASSERT_TRUE(disk);
        const FatFile fat(disk->image, fat32);
        const uint32_t n = fat.Clusters(), spc = fat.ClusterBytes() / 512;
        ASSERT_EQ(mkfsvolume::ClustersOf(dir, disk->image, "END.BIN"), (std::vector<uint32_t>{n - 2, n - 1, n, n + 1}));
        std::string error;
        ASSERT_TRUE(host::AttachDisk({disk->image, disk->cylinders, mkfsvolume::kHeads,
                                      mkfsvolume::kSectorsPerTrack},
                                     false, error))
            << error;
        MakeDrive(*disk);
        gApp->selectedDrive = drive.get();
        const uint32_t total = Get32(drive->BootArea, kBsTotalSectors32);
        ASSERT_NE(total, 0u);

        struct Row {
            const char* what;
            uint32_t cutClusters;  // clusters the total loses
            bool freeTheFile;      // END.BIN's entries freed in both copies first
            uint32_t pastEnd;      // the cluster message 68 names; 0: the rebuild goes on
        };
        const Row rows[] = {
            {"the file's first cluster past the end", 4, false, n - 2},
            {"the file's chain crossing the end", 2, false, n},
            {"no copy holds the clusters past the end", 4, true, 0},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            if (r.freeTheFile)
                for (uint32_t c = n - 2; c <= n + 1; ++c) fat.SetBoth(c, 0);
            const std::vector<uint8_t> copies[2] = {fat.Region(0), fat.Region(1)};
            Put32(drive->BootArea, kBsTotalSectors32, total - r.cutClusters * spc);
            ASSERT_EQ(fat32 ? LoadFatImage32(gApp, drive.get()) : LoadFatImage16(gApp, drive.get()), 0);
            drive->FatStatus = StatusDamaged;
            messages.calls.clear();
            const std::string trace = dir.File(std::string("trace-") + std::to_string(r.cutClusters) + ".txt");
            ASSERT_TRUE(host::OpenTrace(trace, error)) << error;
            const int rc = fat32 ? RebuildFat32(gApp, drive.get()) : RebuildFat16(gApp, drive.get());
            host::CloseTrace();
            EXPECT_TRUE(TraceWriteLines(trace).empty());
            if (r.pastEnd != 0) {
                EXPECT_EQ(rc, -1);
                ASSERT_EQ(messages.Numbers(), std::vector<int>({10, 68}));
                EXPECT_EQ(messages.calls[1].args[0].i, 'C');
                EXPECT_EQ(uint32_t(messages.calls[1].args[1].i), r.pastEnd);
                EXPECT_EQ(drive->FatStatus, StatusDamaged) << "the status as it was";
            } else {
                EXPECT_EQ(rc, 0) << testing::PrintToString(messages.Numbers());
                EXPECT_EQ(drive->FatStatus, StatusRepairPending);
            }
            host::FlushDisks();
            EXPECT_TRUE(fat.Region(0) == copies[0] && fat.Region(1) == copies[1]) << "the disk's copies unchanged";
            ReleaseFatImage(gApp, drive.get());
        }
        host::DetachAllDisks();
    }
}

}  // namespace
