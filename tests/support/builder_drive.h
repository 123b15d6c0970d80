// Disks of the test-disk builder for the tests of one drive: a disk with one
// volume over all its cylinders, and the drive record the program would make
// for a volume on the first BIOS hard disk.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/app_record.h"
#include "tools/disk_image/disk_builder.h"

// A disk of geometry `g` with one volume of `kind` over all its cylinders,
// holding the tree of `tree` (`custom` when that is Custom); `shape` may set
// the plan's later-day shapes (form, dates, names).
inline std::unique_ptr<diskimage::BuiltDisk> OneVolumeDisk(
    const diskimage::DiskGeometry& g, diskimage::VolumeKind kind,
    diskimage::TreeKind tree = diskimage::TreeKind::Standard, diskimage::FileTree custom = {},
    const std::function<void(diskimage::VolumePlan&)>& shape = {}) {
    diskimage::DiskPlan plan;
    plan.geometry = g;
    diskimage::VolumePlan volume;
    volume.kind = kind;
    volume.cylinders = g.cylinders;
    volume.tree = tree;
    volume.custom = std::move(custom);
    if (shape) shape(volume);
    plan.volumes = {volume};
    return std::make_unique<diskimage::BuiltDisk>(diskimage::BuildDisk(plan));
}

// The drive record of volume `v` of the disk: letter C, its boot area and
// partition sector as found, the disk's geometry.
inline std::unique_ptr<LogicalDrive> DriveForVolume(const diskimage::BuiltDisk& built,
                                                    const diskimage::BuiltVolume& v, uint16_t fileSystemType) {
    const diskimage::DiskGeometry& g = built.geometry;
    auto drive = std::make_unique<LogicalDrive>();
    drive->LetterIndex = 2;
    drive->FileSystemType = fileSystemType;
    for (unsigned s = 0; s < 3; ++s) {
        const auto sector = built.image.Read(v.place.startLba + s);
        std::memcpy(drive->BootArea + s * kSectorSize, sector.data(), kSectorSize);
    }
    std::memcpy(drive->BootAreaAsFound, drive->BootArea, kBootAreaSize);
    const auto table = built.image.Read(v.place.tableLba);
    std::memcpy(drive->PartitionSector, table.data(), kSectorSize);
    std::memcpy(drive->PartitionSectorAsFound, table.data(), kSectorSize);
    drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, uint16_t(g.heads), uint16_t(g.sectorsPerTrack),
                                    uint16_t(g.cylinders - 1), g.heads * g.sectorsPerTrack};
    return drive;
}
