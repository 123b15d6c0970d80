// INT 13h over a small image: CHS mapping at the geometry's edges, the calls
// that must fail, drive parameters, verify, read-only mode, injected faults
// the locks that keep other programs out, and the geometry of an image
// given without C/H/S.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/disk_packet_layout.h"
#include "core/partition_layout.h"
#include "platform/host_disk.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kSector = 512;

// Every sector holds its own LBA in its first four bytes and its last four.
std::vector<uint8_t> NumberedSectors(uint32_t count) {
    // The 0xE5 filler keeps a sector's body different from the all-zero buffers some tests read
    // into. With the two stamps, LBA 2 carries its number at bytes 1024 and 1532 of the image.
    std::vector<uint8_t> bytes(size_t(count) * kSector, 0xE5);
    for (uint32_t lba = 0; lba < count; ++lba) {
        Put32(bytes.data(), lba * kSector, lba);
        Put32(bytes.data(), lba * kSector + kSector - 4, lba);
    }
    return bytes;
}

// Reads the image through a stream of its own, not through INT 13h, so it shows what has reached
// the file. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so the file ends up exactly as long as the vector, and an empty vector makes a
// zero-length file. The stream closes on return, before a caller attaches the image.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Issues one CHS call and hands back the registers as Int13 left them, so a test can look at carry
// and AH together. Only ten bits of the cylinder fit the registers, so 1024 would go out as
// cylinder 0.
host::DiskRegs Call(uint8_t function, uint8_t drive, uint32_t c, uint32_t h, uint32_t s, uint8_t count, void* buffer) {
    host::DiskRegs r;
    r.ah = function;
    r.al = count;
    r.ch = uint8_t(c);
    // CL holds the sector in its low six bits and cylinder bits 8 and 9 on top. Cylinder 299
    // (0x12B), sector 1 gives CH 0x2B and CL 0x41.
    r.cl = uint8_t((s & 0x3F) | ((c >> 2) & 0xC0));
    r.dh = uint8_t(h);
    r.dl = drive;
    r.buffer = buffer;
    host::Int13(r);
    return r;
}

class HostDiskTest : public testing::Test {
protected:
    void SetUp() override {
        dir = ScratchFolder("tov_host_disk");
    }
    void TearDown() override {
        // Detach before the folder goes, so that no image is still attached when its file is
        // deleted.
        host::DetachAllDisks();
        fs::remove_all(dir);
    }
    // An image of `sectors` numbered sectors attached with geometry c/h/s.
    fs::path Attach(uint32_t sectors, host::Geometry g, bool readOnly = false, const char* name = "disk.img") {
        // The sector count and the geometry are independent here. Tests use that to attach an
        // image longer or shorter than its C/H/S product, and a second name lets two disks sit
        // side by side.
        const fs::path p = dir / name;
        WriteFile(p, NumberedSectors(sectors));
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void and this one returns the path.
        EXPECT_TRUE(host::AttachDisk({p.string(), g.cylinders, g.heads, g.sectors}, readOnly, error)) << error;
        return p;
    }
    fs::path dir;
};

// Geometry 5 cylinders, 2 heads, 3 sectors per track: 30 sectors.
constexpr host::Geometry kSmall{5, 2, 3};

TEST_F(HostDiskTest, ReadMapsChsToTheImageOffset) {
    Attach(30, kSmall);
    struct Case { uint32_t c, h, s, lba; };
    // The expected LBA is (c * 2 + h) * 3 + s - 1, so 2/1/2 gives (4 + 1) * 3 + 1 = 16. The rows
    // take in the first and last sector of the disk, the end of a track, and the first step to the
    // next head and cylinder.
    const Case cases[] = {
        {0, 0, 1, 0}, {0, 0, 3, 2}, {0, 1, 1, 3}, {1, 0, 1, 6}, {2, 1, 2, 16}, {4, 1, 3, 29},
    };
    for (const Case& k : cases) {
        std::array<uint8_t, kSector> buf{};
        const host::DiskRegs r = Call(0x02, 0x80, k.c, k.h, k.s, 1, buf.data());
        EXPECT_FALSE(r.carry) << k.c << "/" << k.h << "/" << k.s;
        EXPECT_EQ(r.ah, 0);
        EXPECT_EQ(Get32(buf.data(), 0), k.lba) << k.c << "/" << k.h << "/" << k.s;
    }
    // A multi-sector read runs on across heads and cylinders.
    std::vector<uint8_t> four(4 * kSector);
    // 0/1/2 is LBA 4, so the four sectors are 4 and 5 on head 1 of cylinder 0, then 6 and 7 on
    // cylinder 1, head 0.
    ASSERT_FALSE(Call(0x02, 0x80, 0, 1, 2, 4, four.data()).carry);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Get32(four.data(), i * kSector), 4 + i);
}

// Functions 42h/43h with a disk address packet: the sector by number.
host::DiskRegs ExtCall(uint8_t function, uint64_t lba, uint16_t count, void* buffer, uint8_t al = 0) {
    // The packet carries only its size, the count and the LBA; the data address travels in the
    // registers' buffer pointer. AL matters to the 43h calls, where the tests pass 2 for write
    // with verify and 0 for write alone.
    uint8_t packet[kDapBytes] = {};
    Put8(packet, kDapSize, kDapBytes);
    Put16(packet, kDapCount, count);
    Put64(packet, kDapLba, lba);
    host::DiskRegs r;
    r.ah = function;
    r.al = al;
    r.dl = 0x80;
    r.buffer = buffer;
    r.packet = packet;
    host::Int13(r);
    // This replaces whatever BX the call returned, so after ExtCall a test must read BX as the
    // packet's count and nothing else.
    r.bx = Get16(packet, kDapCount);  // what the BIOS says it moved, for the test
    return r;
}

// The extensions reach every sector of the image by number, past the
// cylinders of its geometry (here 2 of the image's 5), and nothing past its
// end; the installation check and the parameters say what the disk is.
TEST_F(HostDiskTest, ExtensionsReachEverySectorOfTheImageByNumber) {
    // The geometry covers 2 * 2 * 3 = 12 sectors while the file has 30, so LBA 12 to 29 can be
    // reached by number but have no CHS address.
    const fs::path p = Attach(30, {2, 2, 3});
    host::DiskRegs check;
    check.ah = 0x41, check.bx = kEddCheckIn, check.dl = 0x80;
    host::Int13(check);
    ASSERT_FALSE(check.carry);
    EXPECT_EQ(check.bx, kEddCheckOut);
    EXPECT_TRUE(check.cl & kEddDiskAccess);

    uint8_t info[kEdpBytes] = {};
    // The caller states the size of its buffer in the buffer itself, so this has to be set before
    // the call.
    Put16(info, kEdpBufferSize, kEdpBytes);
    host::DiskRegs params;
    params.ah = 0x48, params.dl = 0x80, params.packet = info;
    host::Int13(params);
    ASSERT_FALSE(params.carry);
    EXPECT_EQ(Get64(info, kEdpTotalSectors), 30u) << "the image's size, not the geometry's";
    EXPECT_EQ(Get32(info, kEdpHeads), 2u);
    EXPECT_EQ(Get32(info, kEdpSectorsPerTrack), 3u);
    EXPECT_EQ(Get16(info, kEdpBytesPerSector), kSector);

    struct Case { uint64_t lba; uint16_t count; bool ok; uint8_t status; };
    // The limit is the image's last sector, 29: one sector there passes, two do not. LBA 1 << 40
    // has 32 zero low bits, so code that cut the number to 32 bits would wrongly succeed on sector
    // 0. A span past the end gives status 4, a count out of range status 1.
    const Case cases[] = {
        {0, 1, true, 0}, {12, 3, true, 0},  // past the geometry's 12 sectors
        {29, 1, true, 0}, {29, 2, false, 0x04}, {30, 1, false, 0x04}, {uint64_t(1) << 40, 1, false, 0x04},
        {0, 0, false, 0x01}, {0, kDapMostSectors + 1, false, 0x01},
    };
    // One sector larger than the biggest permitted transfer, so the row that asks for too many
    // would still stay inside the buffer if the call went ahead.
    std::vector<uint8_t> buf((kDapMostSectors + 1) * kSector, 0xAB);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.lba) + "+" + std::to_string(k.count));
        const host::DiskRegs r = ExtCall(0x42, k.lba, k.count, buf.data());
        EXPECT_EQ(r.carry, !k.ok);
        EXPECT_EQ(r.ah, k.status);
        EXPECT_EQ(r.bx, k.ok ? k.count : 0) << "the packet's count says what was moved";
        if (k.ok)
            for (uint16_t i = 0; i < k.count; ++i) EXPECT_EQ(Get32(buf.data(), i * kSector), k.lba + i);
    }

    // 43h with verify writes past the geometry and compares; a read-only
    // disk or a verify fault fails it.
    std::vector<uint8_t> data(kSector, 0x5C);
    // LBA 20 lies beyond the 12 sectors of the geometry, so this write can only land by number.
    ASSERT_FALSE(ExtCall(0x43, 20, 1, data.data(), 2).carry);
    EXPECT_EQ(FileBytes(p)[20 * kSector], 0x5C);
    // Faults name the disk by its index from 0, not by its BIOS number: disk 0 is drive 0x80. The
    // same sector is then written twice, and only the write that asks for verify may meet this
    // fault.
    host::AddBadSector(0, 21, host::Fault::Verify);
    EXPECT_TRUE(ExtCall(0x43, 21, 1, data.data(), 2).carry);
    EXPECT_FALSE(ExtCall(0x43, 21, 1, data.data(), 0).carry) << "without verify only the write counts";

    // A BIOS without the extensions answers none of them.
    host::SetDiskExtensions(false);
    host::DiskRegs again;
    again.ah = 0x41, again.bx = kEddCheckIn, again.dl = 0x80;
    host::Int13(again);
    EXPECT_TRUE(again.carry);
    EXPECT_TRUE(ExtCall(0x42, 0, 1, buf.data()).carry);
    params.carry = false;
    host::Int13(params);
    EXPECT_TRUE(params.carry);
}

TEST_F(HostDiskTest, CallsOutsideTheGeometryFailWithoutTouchingTheBuffer) {
    Attach(30, kSmall);
    struct Case { const char* what; uint8_t fn, drive; uint32_t c, h, s; uint8_t count; bool nullBuffer; };
    // Valid addresses are cylinders 0 to 4, heads 0 to 1 and sectors 1 to 3, and a row steps
    // outside in one respect only. In the span row 4/1/3 is LBA 29, the last sector, so a count of
    // 2 would need LBA 30.
    const Case cases[] = {
        {"sector 0", 0x02, 0x80, 0, 0, 0, 1, false},
        {"sector past the track", 0x02, 0x80, 0, 0, 4, 1, false},
        {"head past the last", 0x02, 0x80, 0, 2, 1, 1, false},
        {"cylinder past the last", 0x02, 0x80, 5, 0, 1, 1, false},
        {"count 0", 0x02, 0x80, 0, 0, 1, 0, false},
        {"span past the last sector", 0x02, 0x80, 4, 1, 3, 2, false},
        {"no such disk", 0x02, 0x81, 0, 0, 1, 1, false},
        {"floppy drive number", 0x02, 0x00, 0, 0, 1, 1, false},
        {"no buffer", 0x02, 0x80, 0, 0, 1, 1, true},
        {"unknown function", 0x11, 0x80, 0, 0, 1, 1, false},
        {"write outside", 0x03, 0x80, 5, 0, 1, 1, false},
        {"verify outside", 0x04, 0x80, 0, 2, 1, 1, false},
    };
    for (const Case& k : cases) {
        // Two sectors, the largest count in the table, refilled for each row so that a stray write
        // by one call cannot hide behind another.
        std::vector<uint8_t> buf(2 * kSector, 0x5A);
        const host::DiskRegs r = Call(k.fn, k.drive, k.c, k.h, k.s, k.count, k.nullBuffer ? nullptr : buf.data());
        EXPECT_TRUE(r.carry) << k.what;
        EXPECT_NE(r.ah, 0) << k.what;
        EXPECT_EQ(buf, std::vector<uint8_t>(2 * kSector, 0x5A)) << k.what;
    }
}

TEST_F(HostDiskTest, HighCylinderBitsComeFromCl) {
    // With one head and one sector per track the LBA equals the cylinder number, so the stamp read
    // back shows which cylinder the call decoded.
    Attach(300, {300, 1, 1});
    std::array<uint8_t, kSector> buf{};
    ASSERT_FALSE(Call(0x02, 0x80, 299, 0, 1, 1, buf.data()).carry);
    EXPECT_EQ(Get32(buf.data(), 0), 299u);
    // Cylinder 256 has CH 0 and differs from cylinder 0 only in the CL bit 0x40. If that bit were
    // dropped, the read would succeed and return stamp 0.
    ASSERT_FALSE(Call(0x02, 0x80, 256, 0, 1, 1, buf.data()).carry);
    EXPECT_EQ(Get32(buf.data(), 0), 256u);
}

TEST_F(HostDiskTest, ImageShorterThanItsGeometryFailsPastItsEnd) {
    Attach(20, kSmall);  // geometry says 30 sectors
    std::array<uint8_t, kSector> buf{};
    // 3/0/2 is (3 * 2 + 0) * 3 + 1 = 19, the last sector the file holds. The next one is inside
    // the geometry but outside the file, so the geometry check alone would let it through.
    EXPECT_FALSE(Call(0x02, 0x80, 3, 0, 2, 1, buf.data()).carry);  // LBA 19
    EXPECT_TRUE(Call(0x02, 0x80, 3, 0, 3, 1, buf.data()).carry);   // LBA 20
    EXPECT_TRUE(Call(0x03, 0x80, 3, 0, 3, 1, buf.data()).carry);
    EXPECT_EQ(fs::file_size(dir / "disk.img"), 20u * kSector) << "a failed write never extends the image";
}

TEST_F(HostDiskTest, DriveParametersInRegisterForm) {
    Attach(30, kSmall, false, "a.img");
    // The file has just 64 sectors under a geometry of 2000 cylinders, so the answer for drive
    // 0x81 has to come from the geometry. Drive numbers follow the order of attaching.
    Attach(64, {2000, 16, 63}, false, "b.img");
    struct Case { uint8_t drive; bool carry; uint8_t dl, dh, ch, cl; };
    // DL is the number of disks; DH, CH and CL give the last head, the last cylinder and the
    // sectors per track. For 0x81 the last cylinder is capped at 1023 (0x3FF), which makes CH 0xFF
    // and sets both top bits of CL.
    const Case cases[] = {
        {0x80, false, 2, 1, 4, 3},
        {0x81, false, 2, 15, 0xFF, uint8_t(63 | 0xC0)},  // 1024 cylinders at most: 1023
        {0x82, true, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        host::DiskRegs r;
        r.ah = 0x08;
        r.dl = k.drive;
        host::Int13(r);
        EXPECT_EQ(r.carry, k.carry) << int(k.drive);
        if (k.carry) {
            EXPECT_NE(r.ah, 0);
            continue;
        }
        EXPECT_EQ(r.ah, 0);
        EXPECT_EQ(r.dl, k.dl);
        EXPECT_EQ(r.dh, k.dh);
        EXPECT_EQ(r.ch, k.ch);
        EXPECT_EQ(r.cl, k.cl);
    }
    EXPECT_EQ(host::DiskCount(), 2);
}

TEST_F(HostDiskTest, WriteReachesTheImageAndVerifyComparesWithTheBuffer) {
    const fs::path p = Attach(30, kSmall);
    std::vector<uint8_t> data(2 * kSector, 0xA7);
    ASSERT_FALSE(Call(0x03, 0x80, 1, 1, 3, 2, data.data()).carry);  // LBA 11 and 12
    EXPECT_FALSE(Call(0x04, 0x80, 1, 1, 3, 2, data.data()).carry);
    // The file is read behind the disk layer's back next, so the writes are pushed out first.
    host::FlushDisks();
    const std::vector<uint8_t> bytes = FileBytes(p);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 11 * kSector, bytes.begin() + 13 * kSector), data);
    // The neighbours on both sides keep their stamps, which shows that the write covered LBA 11
    // and 12 and no more.
    EXPECT_EQ(Get32(bytes.data(), 10 * kSector), 10u);
    EXPECT_EQ(Get32(bytes.data(), 13 * kSector), 13u);

    // Byte 700 falls in the second sector, so a verify that compared only the first 512 bytes
    // would miss the change.
    data[700] ^= 1;
    EXPECT_TRUE(Call(0x04, 0x80, 1, 1, 3, 2, data.data()).carry) << "verify must see a difference";
}

// A sparse image of holes and stored stretches (the disk layer reads ahead
// and serves holes as zeros): every sector reads as the file holds it, in
// any order, a write is read back at once, and a bad sector among the ones
// read ahead still fails alone.
TEST_F(HostDiskTest, ReadsAheadAcrossHolesAndDataAsTheFileHoldsThem) {
    constexpr host::Geometry g{16, 16, 63};  // 16128 sectors, 7.9 MB
    constexpr uint32_t kTotal = 16 * 16 * 63;
    const fs::path p = dir / "sparse.img";
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
    }
    // Growing an empty file stores no data, which on file systems with sparse files leaves one
    // large hole for the stretches below to be written into.
    fs::resize_file(p, uint64_t(kTotal) * kSector);
    // Stored stretches of 1, 9, 300 and 8 sectors between holes of megabytes.
    const uint32_t stretches[][2] = {{0, 1}, {2048, 9}, {10000, 300}, {kTotal - 8, 8}};
    {
        // Opened for both reading and writing without truncation, because truncating would throw
        // away the size just set.
        std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& st : stretches)
            for (uint32_t lba = st[0]; lba < st[0] + st[1]; ++lba) {
                std::array<uint8_t, kSector> sector{};
                // The fill changes from one sector to the next, so data served from a neighbouring
                // sector shows up. Sector 0 has stamp 0 but fill 1, which still tells it from a
                // hole.
                sector.fill(uint8_t(lba * 13 + 1));
                Put32(sector.data(), 0, lba);
                out.seekp(std::streamoff(lba) * kSector);
                out.write(reinterpret_cast<const char*>(sector.data()), kSector);
            }
    }
    std::string error;
    ASSERT_TRUE(host::AttachDisk({p.string(), g.cylinders, g.heads, g.sectors}, false, error)) << error;
    // The reference is taken before any INT 13h write, so `same` holds only for sectors the test
    // has not written. Sectors 10010 and 14000 are therefore compared with the written data
    // instead.
    const std::vector<uint8_t> file = FileBytes(p);
    auto read = [&](uint32_t lba, uint8_t count, std::vector<uint8_t>& buf) {
        // 0xCC marks the buffer, so a hole that was skipped instead of filled with zeros is
        // noticed.
        buf.assign(size_t(count) * kSector, 0xCC);
        // The inverse of the CHS mapping with 16 heads and 63 sectors: LBA 10010 becomes cylinder
        // 9, head 14, sector 57, and (9 * 16 + 14) * 63 + 56 is 10010 again.
        const uint32_t c = lba / (16 * 63), h = lba / 63 % 16, s = lba % 63 + 1;
        return !Call(0x02, 0x80, c, h, s, count, buf.data()).carry;
    };
    auto same = [&](uint32_t lba, const std::vector<uint8_t>& buf) {
        return std::equal(buf.begin(), buf.end(), file.begin() + std::ptrdiff_t(lba) * kSector);
    };
    std::vector<uint8_t> buf;
    // Onward one sector at a time, every eighth sector, and backwards.
    for (uint32_t lba = 9990; lba < 10400; ++lba) ASSERT_TRUE(read(lba, 1, buf) && same(lba, buf)) << lba;
    for (uint32_t lba = 0; lba < kTotal; lba += 8) ASSERT_TRUE(read(lba, 1, buf) && same(lba, buf)) << lba;
    // Starts at 2059 and ends at 2040. The three-sector reads overlap and cross both ends of the
    // stretch at 2048 to 2056.
    for (uint32_t lba = 2060; lba-- > 2040;) ASSERT_TRUE(read(lba, 3, buf) && same(lba, buf)) << lba;
    ASSERT_TRUE(read(kTotal - 3, 3, buf) && same(kTotal - 3, buf));

    // Written sectors, in a stretch read before and in a hole, read back as written.
    for (uint32_t lba : {10010u, 14000u}) {
        // Reading first gives the disk layer the chance to hold the old contents, so the read
        // after the write would expose a stale copy.
        ASSERT_TRUE(read(lba, 1, buf));
        std::vector<uint8_t> data(kSector, 0x3C);
        const uint32_t c = lba / (16 * 63), h = lba / 63 % 16, s = lba % 63 + 1;
        ASSERT_FALSE(Call(0x03, 0x80, c, h, s, 1, data.data()).carry);
        ASSERT_TRUE(read(lba, 1, buf));
        EXPECT_EQ(buf, data) << lba;
    }

    host::AddBadSector(0, 10100, host::Fault::Read);
    // Reading 10099 may fetch 10100 ahead of time; the fault must still show when 10100 itself is
    // asked for, and must not spill over to 10101.
    ASSERT_TRUE(read(10099, 1, buf));
    EXPECT_FALSE(read(10100, 1, buf));
    EXPECT_TRUE(read(10101, 1, buf) && same(10101, buf));
}

TEST_F(HostDiskTest, ReadOnlyFailsEveryWriteAndVerifyAndLeavesTheImageAlone) {
    const fs::path p = Attach(30, kSmall, true);
    const std::vector<uint8_t> before = FileBytes(p);
    std::vector<uint8_t> buf(kSector);
    // This leaves sector 0 in the buffer. The verify on cylinder 0 below therefore compares equal
    // data, and its failure comes from read-only mode rather than from a difference.
    ASSERT_FALSE(Call(0x02, 0x80, 0, 0, 1, 1, buf.data()).carry) << "reading still works";
    for (uint32_t c = 0; c < 5; ++c) {
        EXPECT_TRUE(Call(0x03, 0x80, c, 0, 1, 1, buf.data()).carry);
        EXPECT_TRUE(Call(0x04, 0x80, c, 0, 1, 1, buf.data()).carry);
    }
    host::FlushDisks();
    EXPECT_EQ(FileBytes(p), before);
}

TEST_F(HostDiskTest, InjectedFaultsAndTheWriteBudget) {
    const fs::path p = Attach(30, kSmall);
    host::AddBadSector(0, 7, host::Fault::Read);
    host::AddBadSector(0, 8, host::Fault::Write);
    host::AddBadSector(0, 9, host::Fault::Verify);
    std::vector<uint8_t> buf(3 * kSector, 0x11);
    struct Case { const char* what; uint8_t fn; uint32_t c, h, s; uint8_t count; bool carry; };
    // LBA 7, 8 and 9 are 1/0/2, 1/0/3 and 1/1/1. The order of the last two rows matters: the write
    // puts the buffer into sector 9, so the verify finds matching data and only the injected fault
    // can fail it.
    const Case cases[] = {
        {"read of the bad sector", 0x02, 1, 0, 2, 1, true},
        {"read of a span holding it", 0x02, 1, 0, 1, 3, true},
        {"read beside it", 0x02, 1, 0, 3, 1, false},
        {"write of a read-bad sector", 0x03, 1, 0, 2, 1, false},
        {"write of the write-bad sector", 0x03, 1, 0, 3, 1, true},
        {"write-then-verify failure", 0x03, 1, 1, 1, 1, false},
        {"its verify", 0x04, 1, 1, 1, 1, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Call(k.fn, 0x80, k.c, k.h, k.s, k.count, buf.data()).carry, k.carry) << k.what;
    EXPECT_EQ(Get32(FileBytes(p).data(), 8 * kSector), 8u) << "the failed write wrote nothing";

    // Cleared first, so that the failures below can only come from the budget.
    host::ClearDiskFaults();
    host::SetWriteBudget(2);
    EXPECT_FALSE(Call(0x03, 0x80, 2, 0, 1, 1, buf.data()).carry);
    EXPECT_FALSE(Call(0x03, 0x80, 2, 0, 2, 1, buf.data()).carry);
    EXPECT_TRUE(Call(0x03, 0x80, 2, 0, 3, 1, buf.data()).carry);
    // This sector accepted a write three calls earlier, so the refusal depends on the spent budget
    // and not on the place.
    EXPECT_TRUE(Call(0x03, 0x80, 2, 0, 1, 1, buf.data()).carry) << "the budget stays spent";
    EXPECT_FALSE(Call(0x02, 0x80, 2, 0, 3, 1, buf.data()).carry) << "reads are not budgeted";
}

TEST_F(HostDiskTest, AttachRefusesWithALineNamingTheFile) {
    const fs::path p = Attach(30, kSmall);
    const fs::path empty = dir / "empty.img";
    WriteFile(empty, {});
    struct Case { std::string path; const char* reason; };
    const Case cases[] = {
        {(dir / "no-such.img").string(), "cannot open"},
        {dir.string(), "not a disk image"},
        {empty.string(), "smaller than one sector"},
        {p.string(), "given twice"},
    };
    for (const Case& k : cases) {
        std::string error;
        EXPECT_FALSE(host::AttachDisk({k.path, 0, 0, 0}, false, error));
        EXPECT_NE(error.find(k.path), std::string::npos) << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    // A refused attach adds nothing to the disk list; the image attached at the start is still the
    // only one.
    EXPECT_EQ(host::DiskCount(), 1);
}

// A second process that holds a lock of `kind` on `path` until destroyed.
class LockHolder {
public:
    enum Kind { Flock, OfdWrite, OfdReadOneByte, PosixWrite };
    // Forks a child that takes the lock, reports one byte, and then waits. It has to be another
    // process because a process's own record locks never conflict with each other. Any failure on
    // the way leaves `held` false, so callers test that before relying on the lock.
    LockHolder(const fs::path& path, Kind kind) {
        int ready[2], stop[2];
        if (pipe(ready) != 0 || pipe(stop) != 0) return;
        child = fork();
        if (child == 0) {
            // The child must drop its own copy of the stop pipe's write end, or its read further
            // down would never see the end of the pipe when the parent closes.
            close(ready[0]), close(stop[1]);
            const int fd = open(path.c_str(), O_RDWR);
            // Zeroed because open-file-description locks require l_pid to be 0. A length of 0
            // means to the end of the file, so the write locks cover the whole image, while the
            // read lock covers byte 100 alone.
            struct flock lock {};
            lock.l_whence = SEEK_SET;
            lock.l_type = kind == OfdReadOneByte ? F_RDLCK : F_WRLCK;
            lock.l_start = kind == OfdReadOneByte ? 100 : 0;
            lock.l_len = kind == OfdReadOneByte ? 1 : 0;
            bool held = fd >= 0;
            // Non-blocking, like F_SETLK below, so a lock that is already taken gives the answer
            // 'n' at once instead of leaving the parent waiting.
            if (held && kind == Flock) held = flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (held && (kind == OfdWrite || kind == OfdReadOneByte)) held = fcntl(fd, F_OFD_SETLK, &lock) == 0;
            if (held && kind == PosixWrite) held = fcntl(fd, F_SETLK, &lock) == 0;
            const char answer = held ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            char c;
            (void)!read(stop[0], &c, 1);  // until the parent closes its end
            // _exit skips the exit handlers and stream buffers inherited from the test process,
            // whose output would otherwise be flushed twice. The end of the process releases the
            // lock.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies without answering makes the read
        // return 0 instead of hanging, and `held` stays false.
        close(ready[1]), close(stop[0]);
        stopFd = stop[1];
        char answer = 'n';
        held = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        // Closing the pipe is the signal to stop. Waiting for the child afterwards guarantees that
        // its lock is gone when the destructor returns, so the next attach or holder does not race
        // with it.
        if (stopFd >= 0) close(stopFd);
        if (child > 0) waitpid(child, nullptr, 0);
    }
    bool held = false;

private:
    pid_t child = -1;
    int stopFd = -1;
};

TEST_F(HostDiskTest, AnImageAnotherProcessLocksIsRefusedAndOneAttachedKeepsOthersOut) {
    const fs::path p = dir / "held.img";
    WriteFile(p, NumberedSectors(30));
    struct Case { const char* what; LockHolder::Kind kind; bool readOnly; };
    const Case cases[] = {
        {"flock", LockHolder::Flock, false},
        {"open-file-description write lock", LockHolder::OfdWrite, false},
        {"read lock on one byte, as an emulator holds", LockHolder::OfdReadOneByte, false},
        {"process record lock", LockHolder::PosixWrite, false},
        {"process record lock, read-only run", LockHolder::PosixWrite, true},
    };
    for (const Case& k : cases) {
        // Lives for one pass of the loop, so each row meets exactly one foreign lock.
        LockHolder holder(p, k.kind);
        ASSERT_TRUE(holder.held) << k.what;
        std::string error;
        EXPECT_FALSE(host::AttachDisk({p.string(), 5, 2, 3}, k.readOnly, error)) << k.what;
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find("lock"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(host::DiskCount(), 0) << k.what;
    }
    // Attached, the image keeps every kind of lock of another process out.
    std::string error;
    ASSERT_TRUE(host::AttachDisk({p.string(), 5, 2, 3}, false, error)) << error;
    // The roles are reversed here: the disk is attached and the child must fail to get its lock.
    // Each temporary holder ends with its own statement.
    for (const Case& k : cases) EXPECT_FALSE(LockHolder(p, k.kind).held) << k.what;
    host::DetachAllDisks();
    EXPECT_TRUE(LockHolder(p, LockHolder::OfdReadOneByte).held) << "the locks go with the disk";
}

// A master boot record whose entries end on cylinder boundaries of h heads
// and s sectors per track.
std::vector<uint8_t> Mbr(std::initializer_list<std::array<uint32_t, 4>> entries, uint32_t h, uint32_t s) {
    std::vector<uint8_t> mbr(kSector, 0);
    mbr[510] = 0x55, mbr[511] = 0xAA;
    unsigned i = 0;
    for (const auto& [startCyl, endCyl, startHead, lbaDelta] : entries) {
        uint8_t* e = PartEntry(mbr.data(), i++);
        Put8(e, kPeSystemId, kIdFat16);
        Put8(e, kPeStartHead, uint8_t(startHead));
        // Cylinder low byte on top, then its two high bits, then the sector. Start cylinder 100
        // gives 0x6401; end cylinder 1022 with 63 sectors gives 0xFEFF.
        Put16(e, kPeStartCylSec, uint16_t((startCyl & 0xFF) << 8 | ((startCyl >> 2) & 0xC0) | 1));
        Put8(e, kPeEndHead, uint8_t(h - 1));
        Put16(e, kPeEndCylSec, uint16_t((endCyl & 0xFF) << 8 | ((endCyl >> 2) & 0xC0) | s));
        // The LBA that matches the start address, shifted by lbaDelta: head 1 of cylinder 0 at 32
        // sectors per track is 32, and a delta of 5 makes it 37, which contradicts the CHS fields.
        // The entry's sector count stays zero.
        Put32(e, kPeRelativeSectors, (startCyl * h + startHead) * s + lbaDelta);
    }
    return mbr;
}

TEST(HostDiskGeometry, FromTheMasterBootRecordElseBySize) {
    constexpr uint64_t MB = 1024 * 1024;
    struct Case { const char* what; std::vector<uint8_t> mbr; uint64_t bytes; host::Geometry want; };
    std::vector<uint8_t> noSignature = Mbr({{0, 99, 1, 0}}, 64, 32);
    noSignature[511] = 0;
    std::vector<uint8_t> disagree = Mbr({{0, 99, 1, 0}, {100, 199, 0, 0}}, 64, 32);
    // The second entry now ends on head 15 while the first ends on head 63, so the two imply 16
    // and 64 heads.
    Put8(PartEntry(disagree.data(), 1), kPeEndHead, 15);
    // Without a usable table the heads start at 16 with 63 sectors and grow until the cylinders
    // fit in 1024. 600 MB is 1228800 sectors: 1219 cylinders at 16 heads is too many, 32 heads
    // give 609. At 8 GB even 255 heads give 1044, so the count is capped. The rejected tables use
    // 100 MB, where 64/32 would give 100 cylinders, not 203.
    const Case cases[] = {
        {"table 64/32", Mbr({{0, 99, 1, 0}, {100, 199, 0, 0}}, 64, 32), 200 * 64 * 32 * 512ull, {200, 64, 32}},
        {"table 255/63, large disk capped", Mbr({{0, 1022, 1, 0}}, 255, 63), 20000 * MB, {1024, 255, 63}},
        {"table start that does not match its LBA", Mbr({{0, 99, 1, 5}}, 64, 32), 100 * MB, {203, 16, 63}},
        {"entries disagree", disagree, 100 * MB, {203, 16, 63}},
        {"no signature", noSignature, 100 * MB, {203, 16, 63}},
        {"empty table", Mbr({}, 16, 63), 600 * MB, {609, 32, 63}},
        {"size 1.5 GB", Mbr({}, 16, 63), 1536 * MB, {780, 64, 63}},
        {"size 3 GB", Mbr({}, 16, 63), 3072 * MB, {780, 128, 63}},
        {"size 8 GB", Mbr({}, 16, 63), 8192 * MB, {1024, 255, 63}},
        {"smaller than one cylinder", Mbr({}, 16, 63), 100 * 1024, {1, 16, 63}},
    };
    for (const Case& k : cases) {
        const host::Geometry g = host::InferGeometry(k.mbr.data(), k.bytes);
        EXPECT_EQ(g.cylinders, k.want.cylinders) << k.what;
        EXPECT_EQ(g.heads, k.want.heads) << k.what;
        EXPECT_EQ(g.sectors, k.want.sectors) << k.what;
    }
}

}  // namespace
