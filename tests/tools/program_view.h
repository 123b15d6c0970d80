// The repair program's own view of a built volume: a LogicalDrive over the
// image attached as BIOS disk 0x80, as START would make it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootsector/boot_validate.h"
#include "core/app_record.h"
#include "platform/host_disk.h"
#include "tools/disk_image/disk_builder.h"

namespace oracle {

// Fills a LogicalDrive in memory from what the disk builder recorded, so that code taking such a
// drive can be run on an image. MakeDrive sets fields only and takes the partition sector from the
// BuiltDisk, so an AttachedImage must be alive while sectors are read through BIOS disk 0x80.
// TypeCode supplies the drive's type field and gives both Windows 95 FAT16 kinds the same code.
inline uint16_t TypeCode(diskimage::VolumeKind kind) {
    switch (kind) {
        case diskimage::VolumeKind::Fat16Dos5: return FsStdDos;
        case diskimage::VolumeKind::Fat16Win95A:
        case diskimage::VolumeKind::Fat16Win95B: return FsWin95;
        case diskimage::VolumeKind::Fat32: return FsFat32;
    }
    return 0;
}

// Attaches the image for the life of the object.
class AttachedImage {
public:
    AttachedImage(const std::string& path, const diskimage::DiskGeometry& g) {
        std::string error;
        attached_ = host::AttachDisk({path, g.cylinders, g.heads, g.sectorsPerTrack}, false, error);
        EXPECT_TRUE(attached_) << error;
    }
    // This detaches every disk, not just its own, so two of these objects must not overlap in
    // time.
    ~AttachedImage() { host::DetachAllDisks(); }
    bool ok() const { return attached_; }

private:
    bool attached_ = false;
};

inline void MakeDrive(const diskimage::BuiltDisk& disk, const diskimage::BuiltVolume& v, LogicalDrive* d) {
    std::memset(d, 0, sizeof *d);
    d->LetterIndex = static_cast<uint8_t>(v.letter - 'A');
    d->FileSystemType = TypeCode(v.params.kind);
    diskimage::SectorBytes table = disk.image.Read(v.place.tableLba);
    std::memcpy(d->PartitionSector, table.data(), sizeof d->PartitionSector);
    // Both copies start out equal, so a later difference between them shows a change to
    // PartitionSector.
    std::memcpy(d->PartitionSectorAsFound, table.data(), sizeof d->PartitionSectorAsFound);
    PhysicalDrive& p = d->Physical;
    p.MediaByte = 0xF8;
    p.BiosDrive = 0x80;
    p.Heads = static_cast<uint16_t>(disk.geometry.heads);
    p.SectorsPerTrack = static_cast<uint16_t>(disk.geometry.sectorsPerTrack);
    // Cylinders count from 0: a disk of 600 has 599 as its highest.
    p.MaxCylinder = static_cast<uint16_t>(disk.geometry.cylinders - 1);
    p.SectorsPerCylinder = disk.geometry.SectorsPerCylinder();
}

}  // namespace oracle
