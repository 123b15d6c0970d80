// INT 13h over image files and block devices: CHS addressing within the
// disk's geometry, the locks (shared for reading, exclusive for writing,
// over every name of the disk), read-only mode and injected faults.
#include "platform/host_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "core/byte_order.h"
#include "core/disk_packet_layout.h"
#include "platform/host_video.h"

namespace host {
namespace {

constexpr uint8_t kFnRead = 0x02;
constexpr uint8_t kFnWrite = 0x03;
constexpr uint8_t kFnVerify = 0x04;
constexpr uint8_t kFnParameters = 0x08;
constexpr uint8_t kFnExtCheck = 0x41;
constexpr uint8_t kFnExtRead = 0x42;
constexpr uint8_t kFnExtWrite = 0x43;
constexpr uint8_t kFnExtParameters = 0x48;
// AL of function 43h: write, then verify.
constexpr uint8_t kExtWriteVerify = 0x02;
// AH of the installation check: the version of the extensions (3.0).
constexpr uint8_t kEddVersion = 0x30;

// BIOS status codes returned in AH.
constexpr uint8_t kStOk = 0x00;
constexpr uint8_t kStBadCommand = 0x01;
constexpr uint8_t kStSectorNotFound = 0x04;
constexpr uint8_t kStBadCrc = 0x10;  // uncorrectable data error
constexpr uint8_t kStUndefined = 0xBB;
constexpr uint8_t kStWriteFault = 0xCC;

// Bytes one host read takes in: a few sectors after a call elsewhere on the
// disk, doubling while the calls go on where the last read ended.
constexpr size_t kReadAheadFirst = 4 * 1024;
constexpr size_t kReadAheadMost = 128 * 1024;

// What the disk layer read ahead, and what it learnt of an image file's
// layout: a stretch known to be a hole (bytes that read as zero without
// being stored) and one known to be stored data. A write drops what it
// overlaps.
struct ReadAhead {
    std::vector<uint8_t> bytes;
    uint64_t start = 0;  // image offset of bytes[0]
    uint64_t holeStart = 0, holeEnd = 0;
    uint64_t dataStart = 0, dataEnd = 0;
    size_t window = kReadAheadFirst;

    bool Holds(uint64_t offset, size_t n) const {
        return offset >= start && offset - start <= bytes.size() && n <= bytes.size() - (offset - start);
    }
    bool InHole(uint64_t offset, size_t n) const { return offset >= holeStart && offset + n <= holeEnd; }
    bool InData(uint64_t offset) const { return offset >= dataStart && offset < dataEnd; }
    // A write of n bytes at `offset`: what it overlaps is read again (stored
    // data stays stored data).
    void Written(uint64_t offset, size_t n) {
        if (!bytes.empty() && offset < start + bytes.size() && start < offset + n) bytes.clear();
        if (offset < holeEnd && holeStart < offset + n) holeStart = holeEnd = 0;
    }
};

// What an attached disk holds, so that the same disk is never opened twice
// under another name: a file by its device and inode, a block device by
// its device number (a loop device and its backing file are both held).
struct Held {
    bool block = false;
    dev_t device = 0;  // a file's file system, or a block device's number
    ino_t inode = 0;   // a file's inode; 0 for a block device
    bool operator==(const Held& o) const { return block == o.block && device == o.device && inode == o.inode; }
};

Held HeldBy(const struct stat& st) {
    if (S_ISBLK(st.st_mode)) return {true, st.st_rdev, 0};
    return {false, st.st_dev, st.st_ino};
}

struct Disk {
    int fd = -1;
    std::string path;
    Geometry geometry;
    uint64_t bytes = 0;
    std::vector<Held> holds;
    std::vector<int> companionFds;  // the other names of the disk, locked as the image is
    bool readOnly = false;
    bool unflushed = false;
    bool regularFile = false;
    std::map<uint64_t, Fault> faults;  // LBA -> what fails there
    ReadAhead ahead;

    ~Disk() {
        if (fd >= 0) close(fd);  // also drops the lock
        for (int c : companionFds) close(c);
    }
};

struct Machine {
    std::vector<std::unique_ptr<Disk>> disks;
    long writesLeft = -1;
    bool extensions = true;  // the BIOS offers the INT 13h extensions
};

Machine& M() {
    static Machine m;
    return m;
}

void Fail(DiskRegs& regs, uint8_t status) {
    regs.carry = true;
    regs.ah = status;
    regs.al = 0;
}

bool FaultAt(const Disk& d, uint64_t lba, uint32_t count, Fault kind) {
    for (auto it = d.faults.lower_bound(lba); it != d.faults.end() && it->first < lba + count; ++it)
        if (int(it->second) & int(kind)) return true;
    return false;
}

bool ReadAll(int fd, uint8_t* p, size_t n, uint64_t offset) {
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, off_t(offset));
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return false;
        }
        p += r, n -= size_t(r), offset += uint64_t(r);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n, uint64_t offset) {
    while (n > 0) {
        const ssize_t r = pwrite(fd, p, n, off_t(offset));
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return false;
        }
        p += r, n -= size_t(r), offset += uint64_t(r);
    }
    return true;
}

// Reads n bytes at `offset` (within the image) as one call reads them,
// without a host call per sector where it can: a sector in a known hole of
// an image file is zeros; otherwise the host reads a window from `offset`
// (no further than the stored data there reaches), growing while the calls
// go on where it ended, and later calls take their sectors from that.
bool ReadThrough(Disk& d, uint8_t* p, size_t n, uint64_t offset) {
    ReadAhead& a = d.ahead;
    if (a.Holds(offset, n)) {
        std::memcpy(p, a.bytes.data() + (offset - a.start), n);
        return true;
    }
    if (a.InHole(offset, n)) {
        std::memset(p, 0, n);
        return true;
    }
    if (d.regularFile && !a.InData(offset)) {
        // Learn what lies here: a hole up to the next data, or data up to
        // the next hole (at most to the end of the image).
        const off_t data = lseek(d.fd, off_t(offset), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            a.holeStart = offset, a.holeEnd = d.bytes;
        } else if (data > off_t(offset)) {
            a.holeStart = offset, a.holeEnd = uint64_t(data);
        } else if (data == off_t(offset)) {
            const off_t hole = lseek(d.fd, off_t(offset), SEEK_HOLE);
            a.dataStart = offset;
            a.dataEnd = hole > off_t(offset) ? std::min<uint64_t>(uint64_t(hole), d.bytes) : d.bytes;
        }
        if (a.InHole(offset, n)) {
            std::memset(p, 0, n);
            return true;
        }
    }
    const bool onward = !a.bytes.empty() && offset >= a.start + a.bytes.size() &&
                        offset - (a.start + a.bytes.size()) < a.window;
    a.window = onward ? std::min(a.window * 2, kReadAheadMost) : kReadAheadFirst;
    uint64_t end = std::min<uint64_t>(d.bytes, offset + std::max(n, a.window));
    // Reading ahead stops where the stored data ends, so a hole after it is
    // not read as zeros through the host.
    if (a.InData(offset)) end = std::min(end, std::max<uint64_t>(a.dataEnd, offset + n));
    a.bytes.resize(size_t(end - offset));
    if (!ReadAll(d.fd, a.bytes.data(), a.bytes.size(), offset)) {
        // Something ahead may be unreadable: the call's own bytes decide.
        a.bytes.clear();
        return ReadAll(d.fd, p, n, offset);
    }
    a.start = offset;
    std::memcpy(p, a.bytes.data(), n);
    return true;
}

void DriveParameters(DiskRegs& regs) {
    const int index = int(regs.dl) - 0x80;
    if (regs.dl < 0x80 || index >= DiskCount()) return Fail(regs, kStBadCommand);
    const Geometry g = M().disks[size_t(index)]->geometry;
    const uint32_t maxCyl = std::min(g.cylinders, kMaxBiosCylinders) - 1;
    regs.carry = false;
    regs.ah = kStOk;
    regs.al = 0;
    regs.dl = uint8_t(DiskCount());
    regs.dh = uint8_t(g.heads - 1);
    regs.ch = uint8_t(maxCyl);
    regs.cl = uint8_t((g.sectors & 0x3F) | ((maxCyl >> 2) & 0xC0));
}

// Reads, writes or verifies `count` sectors from `lba` of disk `d` into or
// from `buffer`: 0, or the BIOS status of the failure. The one rule of the
// CHS functions and the extended ones.
uint8_t MoveSectors(Disk& d, uint8_t function, uint64_t lba, uint32_t count, uint8_t* buffer) {
    const uint64_t offset = lba * kSector;
    const size_t bytes = size_t(count) * kSector;
    if (lba > d.bytes / kSector || offset + bytes > d.bytes) return kStSectorNotFound;
    switch (function) {
    case kFnRead:
        if (FaultAt(d, lba, count, Fault::Read)) return kStBadCrc;
        if (!ReadThrough(d, buffer, bytes, offset)) return kStUndefined;
        return kStOk;
    case kFnWrite: {
        Machine& m = M();
        if (d.readOnly || FaultAt(d, lba, count, Fault::Write) || m.writesLeft == 0) return kStWriteFault;
        if (m.writesLeft > 0) --m.writesLeft;
        d.ahead.Written(offset, bytes);
        if (!WriteAll(d.fd, buffer, bytes, offset)) return kStWriteFault;
        d.unflushed = true;
        return kStOk;
    }
    case kFnVerify: {
        if (d.readOnly || FaultAt(d, lba, count, Fault::Verify) || FaultAt(d, lba, count, Fault::Read))
            return kStBadCrc;
        std::vector<uint8_t> back(bytes);
        if (!ReadAll(d.fd, back.data(), bytes, offset)) return kStUndefined;
        if (std::memcmp(back.data(), buffer, bytes) != 0) return kStBadCrc;
        return kStOk;
    }
    default:
        return kStBadCommand;
    }
}

// The disk of drive number DL, null when there is none.
Disk* DiskOf(const DiskRegs& regs) {
    const int index = int(regs.dl) - 0x80;
    if (regs.dl < 0x80 || index >= DiskCount()) return nullptr;
    return M().disks[size_t(index)].get();
}

void Transfer(DiskRegs& regs) {
    Disk* disk = DiskOf(regs);
    if (!disk) return Fail(regs, kStBadCommand);
    Disk& d = *disk;
    const Geometry g = d.geometry;
    const uint32_t count = regs.al;
    const uint32_t cylinder = uint32_t(regs.ch) | (uint32_t(regs.cl & 0xC0) << 2);
    const uint32_t head = regs.dh;
    const uint32_t sector = regs.cl & 0x3F;
    if (count == 0 || !regs.buffer) return Fail(regs, kStBadCommand);
    if (cylinder >= std::min(g.cylinders, kMaxBiosCylinders) || head >= g.heads || sector < 1 ||
        sector > g.sectors)
        return Fail(regs, kStSectorNotFound);
    const uint64_t lba = (uint64_t(cylinder) * g.heads + head) * g.sectors + sector - 1;
    const uint64_t lastSector = uint64_t(std::min(g.cylinders, kMaxBiosCylinders)) * g.heads * g.sectors;
    if (lba + count > lastSector) return Fail(regs, kStSectorNotFound);
    if (const uint8_t status = MoveSectors(d, regs.ah, lba, count, static_cast<uint8_t*>(regs.buffer)))
        return Fail(regs, status);
    regs.carry = false;
    regs.ah = kStOk;
    regs.al = uint8_t(count);
}

// Function 41h: the extensions are there (version 3.0, the disk access
// functions) for every attached disk, unless the machine has a BIOS without them.
void ExtensionsCheck(DiskRegs& regs) {
    if (!M().extensions || !DiskOf(regs) || regs.bx != kEddCheckIn) return Fail(regs, kStBadCommand);
    regs.carry = false;
    regs.ah = kEddVersion;
    regs.bx = kEddCheckOut;
    regs.ch = 0;
    regs.cl = uint8_t(kEddDiskAccess);
}

// Functions 42h and 43h: the packet at DS:SI names the first sector by
// number and the count; the buffer travels beside it in `buffer`. 43h writes,
// then with AL = 2 reads back and compares what it wrote. On failure the
// packet's count says how many sectors were moved (none).
void ExtendedTransfer(DiskRegs& regs) {
    Disk* disk = M().extensions ? DiskOf(regs) : nullptr;
    uint8_t* packet = regs.packet;
    if (!disk || !packet || !regs.buffer || Get8(packet, kDapSize) < kDapBytes) return Fail(regs, kStBadCommand);
    const uint32_t count = Get16(packet, kDapCount);
    const uint64_t lba = Get64(packet, kDapLba);
    Put16(packet, kDapCount, 0);
    if (count == 0 || count > kDapMostSectors) return Fail(regs, kStBadCommand);
    auto* buffer = static_cast<uint8_t*>(regs.buffer);
    const bool write = regs.ah == kFnExtWrite;
    uint8_t status = MoveSectors(*disk, write ? kFnWrite : kFnRead, lba, count, buffer);
    if (status == kStOk && write && regs.al == kExtWriteVerify)
        status = MoveSectors(*disk, kFnVerify, lba, count, buffer);
    if (status != kStOk) return Fail(regs, status);
    Put16(packet, kDapCount, uint16_t(count));
    regs.carry = false;
    regs.ah = kStOk;
}

// Function 48h: the disk's geometry and its size in sectors (the image's
// whole sectors) into the buffer at DS:SI, whose first word gives its size.
void ExtendedParameters(DiskRegs& regs) {
    Disk* disk = M().extensions ? DiskOf(regs) : nullptr;
    uint8_t* info = regs.packet;
    if (!disk || !info || Get16(info, kEdpBufferSize) < kEdpBytes) return Fail(regs, kStBadCommand);
    const Geometry g = disk->geometry;
    const uint64_t sectors = disk->bytes / kSector;
    std::memset(info, 0, kEdpBytes);
    Put16(info, kEdpBufferSize, uint16_t(kEdpBytes));
    // The CHS fields describe the whole disk only while it fits in them.
    const uint64_t cylinders = g.heads && g.sectors ? sectors / (uint64_t(g.heads) * g.sectors) : 0;
    if (cylinders <= kMaxBiosCylinders) Put16(info, kEdpFlags, kEdpChsValid);
    Put32(info, kEdpCylinders, uint32_t(std::min<uint64_t>(cylinders, UINT32_MAX)));
    Put32(info, kEdpHeads, g.heads);
    Put32(info, kEdpSectorsPerTrack, g.sectors);
    Put64(info, kEdpTotalSectors, sectors);
    Put16(info, kEdpBytesPerSector, uint16_t(kSector));
    regs.carry = false;
    regs.ah = kStOk;
}

// The size in bytes of an image file or a block device.
bool ImageSize(int fd, const struct stat& st, uint64_t& bytes) {
    if (S_ISBLK(st.st_mode)) {
        uint64_t size = 0;
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) return false;
        bytes = size;
        return true;
    }
    bytes = uint64_t(st.st_size);
    return true;
}

// True when the block device `path` (or the device it names) is mounted.
bool DeviceMounted(const std::string& path, const struct stat& st) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, rest;
    for (int lines = 0; lines < 100000 && mounts >> device && std::getline(mounts, rest); ++lines) {
        if (device == path) return true;
        struct stat other {};
        if (device.size() && device[0] == '/' && stat(device.c_str(), &other) == 0 && S_ISBLK(other.st_mode) &&
            other.st_rdev == st.st_rdev)
            return true;
    }
    return false;
}

// An open-file-description lock over the whole image, beside the flock:
// emulators and other programs lock images with fcntl record locks, which
// flock does not see. A write lock (a read lock in read-only mode) conflicts
// with any lock another process holds on any byte, and keeps others out.
bool LockRecords(int fd, bool readOnly) {
    struct flock lock {};
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however it grows
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The flock of a whole image: shared for a run that only reads, exclusive
// for one that may write. 0, or the errno of the refusal.
int LockWhole(int fd, bool readOnly) {
    return flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
}

// The first line of a small file of /sys, or "".
std::string SysLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The other names under which the kernel shows the disk of a file or
// block device: for a loop device its backing file, for a file every loop
// device it backs (the loop devices of /sys/block, each with its device
// number and backing file).
std::vector<std::string> OtherNames(const struct stat& st) {
    std::vector<std::string> names;
    constexpr int kMaxEntries = 4096;
    DIR* d = opendir("/sys/block");
    if (!d) return names;
    int seen = 0;
    while (dirent* e = readdir(d)) {
        if (++seen > kMaxEntries) break;
        if (std::strncmp(e->d_name, "loop", 4) != 0) continue;
        const std::string sys = std::string("/sys/block/") + e->d_name;
        const std::string backing = SysLine(sys + "/loop/backing_file");
        if (backing.empty()) continue;  // not bound to a file
        if (S_ISBLK(st.st_mode)) {
            if (SysLine(sys + "/dev") == std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)))
                names.push_back(backing);
            continue;
        }
        struct stat other {};
        if (stat(backing.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            names.push_back(std::string("/dev/") + e->d_name);
    }
    closedir(d);
    return names;
}

// Opens and locks one other name of a disk as the image itself is locked;
// false with `why` when another program holds it there.
bool LockOtherName(Disk& disk, const std::string& name, bool readOnly, std::string& why) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return true;  // gone meanwhile: nothing to hold
    const bool file = S_ISREG(st.st_mode);
    int fd = open(name.c_str(), (file && !readOnly ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && file && !readOnly) fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;  // what cannot be opened cannot be written through either
    disk.companionFds.push_back(fd);
    disk.holds.push_back(HeldBy(st));
    const int refusal = LockWhole(fd, readOnly);
    if (refusal == EWOULDBLOCK || (file && !LockRecords(fd, readOnly) && (errno == EAGAIN || errno == EACCES))) {
        why = "locked by another program through " + name + " (is another tov using it?)";
        return false;
    }
    return true;
}

}  // namespace

void Int13(DiskRegs& regs) {
    WorkTick();
    switch (regs.ah) {
    case kFnParameters: return DriveParameters(regs);
    case kFnExtCheck: return ExtensionsCheck(regs);
    case kFnExtRead:
    case kFnExtWrite: return ExtendedTransfer(regs);
    case kFnExtParameters: return ExtendedParameters(regs);
    default: return Transfer(regs);
    }
}

bool AttachDisk(const DiskPlan& plan, bool readOnly, std::string& error) {
    Machine& m = M();
    const std::string& path = plan.path;
    auto refuse = [&](const std::string& why) {
        error = "--disk " + path + ": " + why;
        return false;
    };
    if (path.empty()) return refuse("no image file named");
    if (m.disks.size() >= 0x7F) return refuse("too many hard disks");

    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return refuse(std::string("cannot open: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return refuse("not a disk image file or block device");
    if (S_ISBLK(st.st_mode) && DeviceMounted(path, st)) return refuse("the device is mounted; unmount it first");
    std::vector<Held> holds{HeldBy(st)};
    const std::vector<std::string> others = OtherNames(st);
    for (const std::string& name : others) {
        struct stat other {};
        if (stat(name.c_str(), &other) == 0) holds.push_back(HeldBy(other));
    }
    for (const auto& d : m.disks)
        for (const Held& h : holds)
            if (std::find(d->holds.begin(), d->holds.end(), h) != d->holds.end())
                return refuse(h == holds.front() && h == d->holds.front()
                                  ? "given twice"
                                  : "given twice (" + d->path + " is the same disk)");

    int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (S_ISBLK(st.st_mode)) flags |= O_EXCL;  // refused while mounted or held by the kernel
    auto disk = std::make_unique<Disk>();
    // A file without write permission is read-only whoever runs tov: the
    // mode says what its owner wants, root's power to write it does not.
    if (!readOnly && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        disk->fd = open(path.c_str(), (flags & ~O_RDWR) | O_RDONLY);
        if (disk->fd >= 0) {
            readOnly = true;
            std::fprintf(stderr, "tov: --disk %s: cannot be opened for writing (the file has no write permission); "
                         "opened read-only, as with --read-only: every write to it fails\n", path.c_str());
        }
    } else {
        disk->fd = open(path.c_str(), flags);
    }
    // An image the user may read but not write (a read-only file, a
    // read-only file system) is opened as --read-only would open it.
    if (disk->fd < 0 && !readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int why = errno;
        disk->fd = open(path.c_str(), (flags & ~O_RDWR) | O_RDONLY);
        if (disk->fd >= 0) {
            readOnly = true;
            std::fprintf(stderr, "tov: --disk %s: cannot be opened for writing (%s); opened read-only, as with "
                         "--read-only: every write to it fails\n", path.c_str(), std::strerror(why));
        } else {
            errno = why;
        }
    }
    if (disk->fd < 0) {
        if (errno == EBUSY) return refuse("the device is in use (mounted or held by another program)");
        return refuse(std::string("cannot open: ") + std::strerror(errno));
    }
    if (const int refusal = LockWhole(disk->fd, readOnly); refusal != 0) {
        if (refusal == EWOULDBLOCK) return refuse("locked by another program (is another tov using it?)");
        return refuse(std::string("cannot lock: ") + std::strerror(refusal));
    }
    if (!LockRecords(disk->fd, readOnly)) {
        if (errno == EAGAIN || errno == EACCES)
            return refuse("in use by another program that holds a lock on it (an emulator or another tov?)");
        return refuse(std::string("cannot lock: ") + std::strerror(errno));
    }
    disk->holds = {HeldBy(st)};
    for (const std::string& name : others) {
        std::string why;
        if (!LockOtherName(*disk, name, readOnly, why)) return refuse(why);
    }
    if (!ImageSize(disk->fd, st, disk->bytes)) return refuse(std::string("cannot size: ") + std::strerror(errno));
    if (disk->bytes < kSector) return refuse("smaller than one sector");

    if (plan.cylinders && plan.heads && plan.sectors) {
        disk->geometry = {plan.cylinders, plan.heads, plan.sectors};
    } else {
        uint8_t mbr[kSector] = {};
        if (!ReadAll(disk->fd, mbr, kSector, 0)) return refuse(std::string("cannot read: ") + std::strerror(errno));
        const int fd = disk->fd;
        const uint64_t bytes = disk->bytes;
        disk->geometry = InferGeometry(mbr, bytes, [fd, bytes](uint64_t lba, uint8_t* sector) {
            return lba < bytes / kSector && ReadAll(fd, sector, kSector, lba * kSector);
        });
    }
    disk->path = path;
    disk->readOnly = readOnly;
    disk->regularFile = S_ISREG(st.st_mode);
    m.disks.push_back(std::move(disk));
    return true;
}

void DetachAllDisks() {
    Machine& m = M();
    m.disks.clear();
    m.writesLeft = -1;
    m.extensions = true;
}

int DiskCount() { return int(M().disks.size()); }

Geometry DiskGeometry(int index) {
    if (index < 0 || index >= DiskCount()) return {};
    return M().disks[size_t(index)]->geometry;
}

std::string DiskPath(int index) {
    if (index < 0 || index >= DiskCount()) return {};
    return M().disks[size_t(index)]->path;
}

void FlushDisks() {
    for (auto& d : M().disks) {
        if (!d->unflushed) continue;
        if (fsync(d->fd) != 0)
            std::fprintf(stderr, "tov: %s: cannot flush the writes: %s\n", d->path.c_str(), std::strerror(errno));
        d->unflushed = false;
    }
}

void DropReadAhead() {
    for (auto& d : M().disks) d->ahead = ReadAhead{};
}

void AddBadSector(int index, uint64_t lba, Fault fault) {
    if (index < 0 || index >= DiskCount()) return;
    auto& faults = M().disks[size_t(index)]->faults;
    faults[lba] = Fault(int(faults[lba]) | int(fault));
}

void SetDiskExtensions(bool present) { M().extensions = present; }

void SetWriteBudget(long writesLeft) { M().writesLeft = writesLeft < 0 ? -1 : writesLeft; }

void ClearDiskFaults() {
    for (auto& d : M().disks) d->faults.clear();
    M().writesLeft = -1;
}

}  // namespace host
