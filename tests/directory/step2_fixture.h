// A drive made by the test-disk builder for the STEP 2 tests: a custom root
// tree on a FAT16 or FAT32 volume, saved in the build tree, attached as the
// first BIOS hard disk and selected, with its FAT image loaded; the screen
// is headless with the graphics file loaded.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "directory/step2_dialog.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/list.h"
#include "platform/host_disk.h"
#include "platform/host_files.h"
#include "support/builder_drive.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "tools/disk_image/disk_builder.h"
#include "ui/graphics.h"
#include "ui/screen_fixture.h"

namespace step2test {

namespace fs = std::filesystem;
using namespace diskimage;

// The smallest healthy FAT16 volume of two sectors per cluster (about
// 150 MB) and the smallest healthy FAT32 one.
inline constexpr DiskGeometry kFat16Geometry{300, 16, 63};
inline constexpr DiskGeometry kFat32Geometry{20, 64, 63};

class Step2Disk : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = ScratchFolder("step2", fs::path(TOV_BINARY_DIR) / "test-scratch");
        previousData = host::DataDir();
        host::SetDataDir(TOV_DATA_DIR);
        ASSERT_EQ(LoadAllGraphics(gApp), 0);
        gApp->mousePresent = -1;  // clicks come from the queue, one position per run
    }
    void TearDown() override {
        if (drive) ReleaseFatImage(gApp, drive.get());
        if (drive) {
            ListFree(drive->ExtraSectors);
            drive->ExtraSectors = nullptr;
        }
        gApp->selectedDrive = nullptr;
        host::ClearDiskFaults();
        host::DetachAllDisks();
        host::SetDataDir(previousData);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        HeadlessScreen::TearDown();
    }

    // Builds, attaches and selects a one-volume disk holding `tree`.
    void MakeDisk(bool fat32, const FileTree& tree) {
        const DiskGeometry g = fat32 ? kFat32Geometry : kFat16Geometry;
        built = OneVolumeDisk(g, fat32 ? VolumeKind::Fat32 : VolumeKind::Fat16Dos5, TreeKind::Custom, tree);
        image = dir / "disk.img";
        built->image.SaveToFile(image.string());
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), g.cylinders, g.heads, g.sectorsPerTrack}, false, error)) << error;

        drive = DriveForVolume(*built, Volume(), fat32 ? FsFat32 : FsStdDos);
        gApp->selectedDrive = drive.get();
        const int16_t handle = fat32 ? LoadFatImage32(gApp, drive.get()) : LoadFatImage16(gApp, drive.get());
        ASSERT_EQ(handle, 0);
    }

    const BuiltVolume& Volume() const { return built->volumes.at(0); }

    // The 20 listing lines of the selected drive and the lister's result.
    struct Listing {
        int result = 0;
        std::vector<std::string> lines;
    };
    Listing List() {
        ListingLine buffers[kListingLines] = {};
        Listing out;
        out.result = drive->FileSystemType == FsFat32 ? ListRootDirectory32(gApp, buffers)
                                                      : ListRootDirectory16(gApp, buffers);
        for (const ListingLine& line : buffers) out.lines.emplace_back(line, strnlen(line, kListingLineSize));
        return out;
    }

    fs::path dir, image;
    std::string previousData;
    std::unique_ptr<BuiltDisk> built;
    std::unique_ptr<LogicalDrive> drive;
    MessageRecorder messages;
};

}  // namespace step2test
