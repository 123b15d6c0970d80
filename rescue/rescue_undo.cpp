// tov --undo RESCUEFILE --disk IMAGE: the whole file is read and checked
// (layout, checksum, where each part was read), then the disk: its geometry,
// the partition table and the boot sector's layout fields must be as the
// file found them or as tov repaired them. Only then is every saved sector
// written back as found, by the rule and writer of the step writers, and the
// list of them printed first. A disk without
// a partition table gets no partition sector back, only its boot area.
#include "rescue/rescue_undo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/chs.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat/write_plan.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_files.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_fingerprint.h"
#include "rescue/rescue_read.h"

namespace {

constexpr uint8_t kFirstHardDisk = 0x80;
constexpr uint8_t kBiosDriveParameters = 0x08;

struct Disk {
    uint8_t bios;
    uint32_t heads, perTrack, maxCylinder;
    uint64_t totalSectors;  // with the INT 13h extensions; 0 without
    uint64_t Sectors() const {
        return totalSectors != 0 ? totalSectors : uint64_t(maxCylinder + 1) * heads * perTrack;
    }
};

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// For use only before the first write, since the message promises that nothing was written.
int Refuse(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "tov: --undo %s: %s; nothing was written\n", path.c_str(), why.c_str());
    return 1;
}

bool DriveParameters(uint8_t bios, Disk& disk, unsigned& count) {
    host::DiskRegs regs;
    regs.ah = kBiosDriveParameters;
    regs.dl = bios;
    host::Int13(regs);
    if (regs.carry) return false;
    const uint16_t cx = static_cast<uint16_t>((regs.ch << 8) | regs.cl);
    disk = {bios, uint32_t(regs.dh) + 1, uint32_t(regs.cl & 0x3F), SplitCylSec(cx).cylinder, 0};
    disk.totalSectors = ExtendedDiskSectors(bios);
    count = regs.dl;
    return disk.perTrack != 0;
}

// The disk as the sector layer addresses it.
PhysicalDrive DiskDrive(const Disk& disk) {
    PhysicalDrive p{};
    p.BiosDrive = disk.bios;
    p.Heads = static_cast<uint16_t>(disk.heads);
    p.SectorsPerTrack = static_cast<uint16_t>(disk.perTrack);
    p.MaxCylinder = static_cast<uint16_t>(disk.maxCylinder);
    p.SectorsPerCylinder = disk.heads * disk.perTrack;
    p.TotalSectors = disk.totalSectors;
    return p;
}

// The sector by CHS within the CHS reach, by number past it.
DiskRequest RequestFor(const Disk& disk, uint32_t lba) {
    const PhysicalDrive p = DiskDrive(disk);
    DiskRequest r{};
    if (!AbsoluteRequest(&p, lba, 1, &r)) r = DiskRequest{};
    return r;
}

bool ReadLba(const Disk& disk, uint32_t lba, uint8_t* sector) {
    const DiskRequest r = RequestFor(disk, lba);
    return lba < disk.Sectors() && (r.byNumber || r.sector != 0) && BiosDiskCall(kBiosRead, &r, sector) == 0;
}

// The table and signature of a partition sector: what places the partitions.
bool SameTable(const uint8_t* a, const uint8_t* b) {
    // The boot code before the table is left out, so a disk whose boot code alone differs still
    // matches.
    return std::memcmp(a + kPartTableOffset, b + kPartTableOffset, kSectorSize - kPartTableOffset) == 0;
}

// The boot sector's layout fields (and its signature): what places the
// volume; and its serial number and label: what names it.
bool SameLayout(const uint8_t* a, const uint8_t* b, bool fat32) {
    const unsigned end = fat32 ? kBs32InfoSector : kBs16DriveNumber;
    const unsigned serial = fat32 ? kBs32VolumeId : kBs16VolumeId;
    const unsigned nameEnd = (fat32 ? kBs32VolumeLabel : kBs16VolumeLabel) + kBsVolumeLabelSize;
    return std::memcmp(a + kBsBytesPerSector, b + kBsBytesPerSector, end - kBsBytesPerSector) == 0 &&
           std::memcmp(a + serial, b + serial, nameEnd - serial) == 0 && std::memcmp(a + 510, b + 510, 2) == 0;
}

}  // namespace

int UndoFromRescueFile(const std::string& path) {
    // Without a disk the machine cannot run the undo at all: not the file's fault.
    Disk disk{};
    unsigned count = 0;
    if (!DriveParameters(kFirstHardDisk, disk, count) || count == 0) {
        std::fprintf(stderr, "tov: --undo %s: no disk was given (--disk IMAGE names it); nothing was written\n",
                     path.c_str());
        return host::kExitCannotRun;
    }

    std::string why;
    std::unique_ptr<std::FILE, Closer> file(host::OpenRegularFileForReading(path, why));
    if (!file) return Refuse(path, "cannot open: " + why);

    // The whole file, checked before a sector of the disk is read.
    std::vector<uint8_t> header(kRfHeaderSize), ext(kRxExtras);
    RescueShape shape{};
    if (!ReadRescueHeader(file.get(), header.data()) ||
        !ReadRescueShape(file.get(), header.data(), ext.data(), shape))
        return Refuse(path, "not a rescue file (too short, or its length does not match its FAT sector count)");
    if (!shape.hasExtension)
        return Refuse(path, "the file does not record where its sectors were read; restore it at STEP 1 instead");
    std::vector<uint8_t> fat(size_t(shape.fatSectors) * kSectorSize);
    std::vector<uint32_t> extraLba;
    std::vector<uint8_t> extraData;
    const int read = ReadRescueBody(
        file.get(), header.data(), ext.data(), shape,
        [&](uint32_t i, const uint8_t* s) {
            std::memcpy(fat.data() + size_t(i) * kSectorSize, s, kSectorSize);
            return true;
        },
        [&](uint32_t, uint32_t lba, const uint8_t* s) {
            extraLba.push_back(lba);
            extraData.insert(extraData.end(), s, s + kSectorSize);
            return true;
        });
    if (read != 0) return Refuse(path, "the file is damaged (its checksum does not match)");
    file.reset();

    // The disk: the only one given, else the BIOS disk the file names.
    const uint16_t saved = Get16(ext.data(), kRxBiosDrive);
    if (count > 1) {
        if (saved < kFirstHardDisk || unsigned(saved - kFirstHardDisk) >= count)
            return Refuse(path, "the file was saved from a BIOS disk that was not given");
        if (!DriveParameters(static_cast<uint8_t>(saved), disk, count)) return Refuse(path, "its disk cannot be read");
    }
    if (disk.heads != Get16(header.data(), kRfHeads) || disk.perTrack != Get16(header.data(), kRfSectorsPerTrack) ||
        disk.maxCylinder != Get16(header.data(), kRfMaxCylinder))
        return Refuse(path, "the disk's geometry differs from the file's (give it as --disk IMAGE:C/H/S)");

    const bool fat32 = Get16(ext.data(), kRxFileSystemType) == FsFat32;
    const uint32_t partitionLba = Get32(ext.data(), kRxPartitionLba);
    const uint32_t volume = Get32(ext.data(), kRxVolumeLba);
    const uint64_t volumeEnd = uint64_t(volume) + Get32(ext.data(), kRxVolumeSectors);
    const bool backup = fat32 && (Get32(ext.data(), kRxFlags) & kRxHasBackup);
    // A disk without a table: sector 0 is the boot sector, which goes back
    // with the boot area, and no partition sector is written in its place.
    const bool noTable = (Get32(ext.data(), kRxFlags) & kRxNoTable) != 0;
    if (noTable && (partitionLba != 0 || volume != 0))
        return Refuse(path, "it says the disk has no partition table, yet its volume does not start at sector 0");
    if (!noTable && partitionLba == volume)
        return Refuse(path, "its partition sector lies on the drive's boot sector");

    std::vector<PlanRun> runs;
    const auto add = [&](const char* what, uint32_t lba, uint32_t count, const uint8_t* data) {
        PlanRun run{};
        run.what = what;
        run.lba = lba;
        run.count = count;
        run.from = {data, 0, 0};
        run.asFound = data;
        runs.push_back(run);
        return &runs.back();
    };
    if (!noTable) add("partition sector", partitionLba, 1, header.data() + kRfPartitionSector)->partitionSector = true;
    add("boot area", volume, fat32 ? kBootAreaSectors : 1u, header.data() + kRfBootArea);
    if (backup) add("backup boot area", volume + kRxBackupSector, kBootAreaSectors, ext.data() + kRxBackupArea);
    if (shape.fatSectors) add("FAT", Get32(ext.data(), kRxFatLba), shape.fatSectors, fat.data());
    for (size_t j = 0; j < extraLba.size(); ++j)
        add("directory sector", extraLba[j], 1, extraData.data() + j * kSectorSize);

    // Every run where tov writes on this disk, by the rule of every step
    // writer: the partition sector where the chain walk read it (wherever
    // the partitioner put it), everything else inside the drive's partition.
    const DriveArea area{partitionLba, true, volume, Get32(ext.data(), kRxVolumeSectors), disk.Sectors()};
    if (volumeEnd > disk.Sectors()) return Refuse(path, "its sectors do not lie where tov writes on this disk");
    const size_t outside = FirstRunOutside(area, runs);
    if (outside != runs.size()) {
        if (runs[outside].partitionSector) return Refuse(path, "its sectors do not lie where tov writes on this disk");
        return Refuse(path, std::string("its ") + runs[outside].what + " lies outside the drive's partition");
    }

    // The disk must hold what the file found, or what tov made of it.
    uint8_t now[kSectorSize];
    if (!noTable) {
        if (!ReadLba(disk, partitionLba, now)) return Refuse(path, "the disk's partition sector cannot be read");
        if (!SameTable(now, header.data() + kRfPartitionSector) && !SameTable(now, ext.data() + kRxRepairedPartition))
            return Refuse(path, "the disk's partition table is neither as the file found it nor as tov repaired it");
    }
    if (!ReadLba(disk, volume, now)) return Refuse(path, "the drive's boot sector cannot be read");
    if (!SameLayout(now, header.data() + kRfBootArea, fat32) &&
        !SameLayout(now, ext.data() + kRxRepairedBootArea, fat32))
        return Refuse(path, "the drive's boot sector is neither as the file found it nor as tov repaired it");

    // And the drive's data must be the file's: a copy or twin of the disk
    // shows the same table and boot sector.
    switch (CheckRescueFingerprint(ext.data(), shape, [&disk](uint32_t lba, uint8_t* sector) {
                return ReadLba(disk, lba, sector);
            })) {
    case FingerprintCheck::Matches: break;
    case FingerprintCheck::Unreadable: return Refuse(path, "the drive's data sectors the file names cannot be read");
    case FingerprintCheck::Differs:
        return Refuse(path, "the drive's data is not what the file recorded (a copy or twin of its disk, or a drive "
                            "written since)");
    case FingerprintCheck::Absent:
        std::fprintf(stderr, "tov: --undo %s: the file records no fingerprint of its disk (an older file); taken on "
                             "its geometry, partition table and boot sector\n", path.c_str());
        break;
    }

    uint32_t total = 0;
    for (const PlanRun& r : runs) total += r.count;
    std::printf("tov: writing back %u sectors as found to BIOS disk 0x%02X:\n", total, disk.bios);
    for (const PlanRun& r : runs) {
        if (r.count == 1)
            std::printf("  %-18s sector %u\n", r.what, r.lba);
        else
            std::printf("  %-18s sectors %u to %u (%u)\n", r.what, r.lba, r.lba + r.count - 1, r.count);
    }
    std::fflush(stdout);

    const PhysicalDrive physical = DiskDrive(disk);
    uint32_t written = 0, failedLba = 0;
    bool noBuffer = false;
    if (WriteRunSectors(nullptr, &physical, runs, {}, &written, &failedLba, &noBuffer) != runs.size()) {
        host::FlushDisks();
        std::fprintf(stderr, "tov: --undo %s: writing sector %u failed; %u of %u sectors were written back\n",
                     path.c_str(), failedLba, written, total);
        return 1;
    }
    host::FlushDisks();
    std::printf("tov: %u sectors written back; the disk is as the rescue file found it\n", written);
    return 0;
}
