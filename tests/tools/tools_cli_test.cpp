// The two builder programs as their users run them, and a 2 GB image that
// must stay sparse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host_disk.h"
#include "tests/tools/disk_oracle.h"

namespace {

// Runs the builder programs through a shell in a temporary folder and judges them by exit status,
// printed text, manifest and the image left behind. Each test builds its image first and stops if
// that fails, because the later steps read the image or its manifest. Outside tools (du, mdir,
// cmp, dd and fsck) then check the image independently of the builder's own code. Positions inside
// the manifest are found by searching for a fixed prefix and reading the number right after it.
const std::string kTools = std::string(TOV_BINARY_DIR) + "/tools/";

TEST(MakeTestDisk, BuildsDamagesAndWritesTheManifest) {
    oracle::TempDir dir;
    std::string image = dir.File("t.img"), manifest = dir.File("t.txt");
    oracle::CommandResult r = oracle::Run(
        dir, kTools + "make-test-disk --geometry 600/16/63 --partition fat16-dos5:150M --partition fat32:100M:empty "
                      "--damage chain-short --damage unreadable-sector:D:boot --manifest " +
                 oracle::Quote(manifest) + " " + oracle::Quote(image));
    ASSERT_EQ(r.status, 0) << r.output;
    // Kept outside the block because the program's printed output is checked against the same
    // start sector after the manifest has gone out of scope.
    uint32_t dStart = 0;
    {
        std::string m = oracle::ReadText(manifest);
        EXPECT_NE(m.find("volume C: fat16-dos5"), std::string::npos) << m;
        EXPECT_NE(m.find("volume D: fat32"), std::string::npos) << m;
        EXPECT_NE(m.find("damage chain-short C: "), std::string::npos) << m;
        size_t at = m.find("volume D: fat32 start=");
        ASSERT_NE(at, std::string::npos);
        // The prefix searched for is 22 characters long, so the number starts at that offset;
        // stoul stops at the first character that is not a digit.
        dStart = static_cast<uint32_t>(std::stoul(m.substr(at + 22)));
        // The newline in the search text makes the whole number match: a start of 63 would not be
        // satisfied by a line ending in 630.
        EXPECT_NE(m.find("bad-sector 0:" + std::to_string(dStart) + "\n"), std::string::npos) << m;
    }
    EXPECT_NE(r.output.find("--bad-sector 0:" + std::to_string(dStart)), std::string::npos) << r.output;
    // 600 * 16 * 63 sectors of 512 bytes are 309,657,600 bytes: the image covers the full
    // geometry, not just the partitions.
    EXPECT_EQ(std::filesystem::file_size(image), 600ull * 16 * 63 * 512);

    // Each argument list must be refused with status 1, and the output must contain the given
    // fragment, which ties the refusal to the intended mistake. The size 100 in the third case,
    // for example, lacks the M that the valid commands carry.
    struct Bad {
        const char* args;
        const char* says;
    } bad[] = {
        {"--geometry 2000/16/63 --partition fat32:100M", "geometry"},
        {"--geometry 400/16/63 --partition fat12:100M", "--partition"},
        {"--geometry 400/16/63 --partition fat16-dos5:100", "unit"},
        {"--geometry 400/16/63 --partition fat16-dos5:150M --damage melt", "unknown damage"},
        {"--geometry 400/16/63 --partition fat16-dos5:150M --damage fat32-lost-directory-cluster", "FAT32"},
    };
    for (const Bad& b : bad) {
        oracle::CommandResult e = oracle::Run(dir, kTools + "make-test-disk " + b.args + " " + oracle::Quote(image));
        EXPECT_EQ(e.status, 1) << b.args;
        EXPECT_NE(e.output.find(b.says), std::string::npos) << e.output;
    }
}

TEST(MakeTestDisk, TwoGigabyteImageStaysSparse) {
    oracle::TempDir dir;
    std::string image = dir.File("big.img");
    oracle::CommandResult r = oracle::Run(
        dir, kTools + "make-test-disk --geometry 261/255/63 --partition fat32:261c " + oracle::Quote(image));
    ASSERT_EQ(r.status, 0) << r.output;
    // This is the apparent length, 2,146,798,080 bytes, which holds whether or not the file is
    // sparse; the space really used has to come from du.
    EXPECT_EQ(std::filesystem::file_size(image), 261ull * 255 * 63 * 512);
    oracle::CommandResult du = oracle::Run(dir, "du -k " + oracle::Quote(image));
    ASSERT_EQ(du.status, 0) << du.output;
    // du prints the kilobytes before the file name, so stoul reads just the count. The limit is
    // 65,536 KB, or 64 MB, against about 2 million KB of apparent size.
    EXPECT_LT(std::stoul(du.output), 64u * 1024) << "kilobytes in use: " << du.output;
    // The @@ suffix gives mtools the byte offset of the volume: 63 sectors of 512 bytes are 32256.
    // Listing a folder shows that the sparse image still holds a readable file system.
    oracle::CommandResult dirList = oracle::Run(dir, "mdir -i " + oracle::Quote(image + "@@32256") + " ::/DOCS");
    EXPECT_EQ(dirList.status, 0) << dirList.output;
    EXPECT_NE(dirList.output.find("NOTES"), std::string::npos) << dirList.output;
}

TEST(MakeDemoDisk, IsDeterministicAndDamagedAsPlanned) {
    oracle::TempDir dir;
    std::string a = dir.File("a.img"), b = dir.File("b.img");
    ASSERT_EQ(oracle::Run(dir, kTools + "make-demo-disk " + oracle::Quote(a)).status, 0);
    ASSERT_EQ(oracle::Run(dir, kTools + "make-demo-disk " + oracle::Quote(b)).status, 0);
    EXPECT_EQ(oracle::Run(dir, "cmp " + oracle::Quote(a) + " " + oracle::Quote(b)).status, 0);
    // With the table zeroed the machine must still see the geometry the
    // volume was made for: the one a BIOS gives a disk of this size.
    uint8_t mbr[512] = {};
    std::ifstream(a, std::ios::binary).read(reinterpret_cast<char*>(mbr), sizeof mbr);
    host::Geometry g = host::InferGeometry(mbr, std::filesystem::file_size(a));
    EXPECT_EQ(g.cylinders, 812u);
    EXPECT_EQ(g.heads, 16u);
    EXPECT_EQ(g.sectors, 63u);
    std::string m = oracle::ReadText(a + ".manifest");
    EXPECT_NE(m.find("damage fat1-zeroed C:"), std::string::npos) << m;
    EXPECT_NE(m.find("damage zero-partition-table C:"), std::string::npos) << m;
    EXPECT_NE(m.find("file C:\\DOCS\\LETTER.TXT"), std::string::npos) << m;
    // The volume's first FAT is gone and its second intact.
    size_t at = m.find("volume C: fat16-win95a start=63 sectors=");
    ASSERT_NE(at, std::string::npos) << m;
    // The prefix is 40 characters long and the sector count runs from there to the next space. dd
    // skips the 63 sectors before the volume, so that fsck finds the boot sector at offset 0 of
    // the copy.
    oracle::CommandResult dd = oracle::Run(dir, "dd if=" + oracle::Quote(a) + " of=" + oracle::Quote(dir.File("c.img")) +
                                                    " bs=512 skip=63 count=" + m.substr(at + 40, m.find(' ', at + 40) - at - 40) +
                                                    " conv=sparse status=none");
    ASSERT_EQ(dd.status, 0) << dd.output;
    oracle::CommandResult fsck = oracle::Fsck(dir, dir.File("c.img"));
    // A nonzero status is the wanted result here: fsck has to notice the damage, and its message
    // shows that it fell back on the second FAT.
    EXPECT_NE(fsck.status, 0);
    EXPECT_NE(fsck.output.find("using second FAT"), std::string::npos) << fsck.output;
}

}  // namespace
