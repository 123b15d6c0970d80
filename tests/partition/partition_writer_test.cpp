// STEP 3's writer: a partition sector goes to head 0, sector 1 of the
// cylinder the chain walk read it from, whatever cylinder its entries name,
// never over the boot sector of a disk without a table, and a failed write
// shows message 18 and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "partition/partition_validate.h"
#include "partition/partition_writer.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"

namespace {

namespace fs = std::filesystem;

// A cylinder is 4 * 17 = 68 sectors and the whole disk 544, small enough to check the expected
// positions by hand.
constexpr uint32_t kCylinders = 8, kHeads = 4, kPerTrack = 17;

// Attaches one small disk image and traces the disk calls, so that a test can judge a write by the
// place it went to.
class PartitionWriterTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-partition-writer");
        // A failed step ends the setup at once, so the test body does not run without its disk or
        // trace.
        ASSERT_FALSE(dir.empty());
        image = dir / "disk.img";
        WriteLbaFilledDiskFile(image, kCylinders * kHeads * kPerTrack);
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;
        ASSERT_TRUE(host::OpenTrace((dir / "trace.txt").string(), error)) << error;
    }
    void TearDown() override {
        // The trace file lies in the folder removed below, so it is closed first.
        host::CloseTrace();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    fs::path dir, image;
};

TEST_F(PartitionWriterTest, WritesOnlyWhereTheChainWalkReadTheSector) {
    const struct {
        const char* name;
        uint32_t chainSector;    // where the chain walk read the sector
        uint16_t entryCylinder;  // where the first entry starts
        uint8_t id;
        bool fails;
        std::string trace;
        StatusWord status = 0;  // PartitionStatus
    } cases[] = {
        {"master boot record, entry on cylinder 5", 0, 5, kIdFat16, false, "write 0x80 0 0 1 1 ok"},
        {"a zero entry", 0, 0, 0, false, "write 0x80 0 0 1 1 ok"},
        {"extended sector read on cylinder 3, entry on 6", 3 * kHeads * kPerTrack, 6, kIdFat16, false,
         "write 0x80 3 0 1 1 ok"},
        // Later tools put an extended sector anywhere: cylinder 4, head 2, sector 5.
        {"extended sector read inside a cylinder", (4 * kHeads + 2) * kPerTrack + 4, 4, kIdFat16, false,
         "write 0x80 4 2 5 1 ok"},
        {"the write fails", 2 * kHeads * kPerTrack, 2, kIdFat16, true, "write 0x80 2 0 1 1 fail"},
        {"past the disk: nothing written", kCylinders * kHeads * kPerTrack, 0, kIdFat16, true, ""},
        // Sector 0 is the volume's boot sector; the entry is a working one.
        {"no partition table: nothing written", 0, 0, kIdFat16, true, "", PartNoTable},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogicalDrive drive{};
        drive.PartitionStatus = c.status;
        drive.Physical = PhysicalDrive{0xF8, 0, c.chainSector, 0, 0x80, kHeads, kPerTrack, kCylinders - 1,
                                       kHeads * kPerTrack};
        Put8(PartEntry(drive.PartitionSector, 0), kPeSystemId, c.id);
        Put16(PartEntry(drive.PartitionSector, 0), kPeStartCylSec, PackCylSec(c.entryCylinder, 1));
        drive.PartitionSector[0] = 0xC3;
        host::ClearDiskFaults();
        if (c.fails && !c.status) host::AddBadSector(0, c.chainSector, host::Fault::Write);
        MessageRecorder messages;
        EXPECT_EQ(WritePartitionSector(&drive), c.fails ? -1 : 0);
        EXPECT_EQ(messages.Numbers(), c.fails ? std::vector<int>{18} : std::vector<int>{});
        if (!c.trace.empty()) expected.push_back(c.trace);
    }
    host::CloseTrace();
    EXPECT_EQ(TraceWriteLines(dir / "trace.txt"), expected);
}

}  // namespace
