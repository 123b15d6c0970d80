// A FAT32 test disk for the analysis: built with a chosen tree, changed by
// named damage kinds or by hand, then saved and attached as the first BIOS
// hard disk with the drive record of its one partition. Helpers edit the
// built image (FAT entries, directory entries) before it is attached.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat/fat_image.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_disk.h"
#include "support/builder_drive.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "tools/disk_image/damage.h"
#include "tools/disk_image/disk_builder.h"
#include "ui/screen_fixture.h"

namespace ana32test {

namespace fs = std::filesystem;
using diskimage::BuiltVolume;
using diskimage::FileTree;
using diskimage::TreeKind;

class AnalysisDisk : public HeadlessScreen {
protected:
    // About 40 MB: a healthy FAT32 volume with one sector per cluster.
    static constexpr uint32_t kCylinders = 20, kHeads = 64, kSectors = 63;

    void TearDown() override {
        if (drive && drive->FatImageHandle != 0) ReleaseExtBlock(gApp, &drive->FatImageHandle);
        host::ClearDiskFaults();
        host::DetachAllDisks();
        if (!path.empty()) fs::remove(path);
        HeadlessScreen::TearDown();
    }

    // Builds the disk in memory; nothing is attached yet.
    void Make(TreeKind tree = TreeKind::Standard, FileTree custom = {}) {
        built = OneVolumeDisk({kCylinders, kHeads, kSectors}, diskimage::VolumeKind::Fat32, tree, std::move(custom));
    }

    void Damage(const std::string& kind, const std::string& argument = "") {
        diskimage::ApplyDamage(*built, {kind, 'C', argument});
    }

    const BuiltVolume& Volume() const { return built->volumes.at(0); }
    const diskimage::WrittenEntry& Entry(const std::string& p) const {
        const diskimage::WrittenEntry* e = Volume().Find(p);
        if (!e) throw std::runtime_error("no entry " + p);
        return *e;
    }

    // A FAT entry of the built image, in copy 1 or 2 (0: both).
    void SetFat(uint32_t cluster, uint32_t value, unsigned copy = 0) {
        for (unsigned c = 1; c <= 2; ++c)
            if (copy == 0 || copy == c) {
                const uint64_t at = Volume().FatEntryByte(cluster, c);
                for (unsigned i = 0; i < 4; ++i) built->image.WriteByte(at + i, uint8_t(value >> (8 * i)));
            }
    }
    // A byte of the 32-byte directory entry at image offset `entryByte`.
    void SetEntryByte(uint64_t entryByte, unsigned offset, uint8_t value) {
        built->image.WriteByte(entryByte + offset, value);
    }
    // Absolute image byte offset of byte 0 of cluster `cluster`.
    uint64_t ClusterByte(uint32_t cluster) const {
        const BuiltVolume& v = Volume();
        return (v.place.startLba + v.layout.dataStart + uint64_t(cluster - 2) * v.layout.sectorsPerCluster) *
               512u;
    }

    // Saves the image, attaches it and makes the drive record.
    void Attach() {
        path = ScratchFile("ana32", ".img", TOV_BINARY_DIR);
        built->image.SaveToFile(path.string());
        std::string error;
        ASSERT_TRUE(host::AttachDisk({path.string(), kCylinders, kHeads, kSectors}, false, error)) << error;
        for (uint64_t lba : built->badSectors) host::AddBadSector(0, lba, host::Fault::Read);

        drive = DriveForVolume(*built, Volume(), FsFat32);
    }

    // Extended-memory blocks held now (the arena's bookkeeping list).
    static int BlocksHeld() {
        int n = 0;
        for (ListNode* node = gApp->extBlocks; node; node = node->next) ++n;
        return n;
    }

    fs::path path;
    std::unique_ptr<diskimage::BuiltDisk> built;
    std::unique_ptr<LogicalDrive> drive;
};

}  // namespace ana32test
