// Names within a folder after the rebuild: a second entry of a name gets a
// free "~n" alias, its long-name slots the alias's checksum; slots that
// belong to no entry become deleted entries. Written back, fsck.fat -n finds
// the volume clean.
#include <gtest/gtest.h>

#include "fat/long_name_run.h"
#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

FileTree NamesTree() {
    TreeNode alpha = DataFile("ALPHA.TXT", 100, 1), beta = DataFile("BETA.TXT", 200, 2),
             gamma = DataFile("GAMMA.TXT", 300, 3);
    alpha.longName = "Alpha report.txt";
    beta.longName = "Beta report.txt";
    gamma.longName = "Gamma report.txt";
    FileTree tree;
    tree.volumeLabel = "NAMES";
    tree.root = {alpha, Directory("DOCS", {DataFile("DELTA.TXT", 10, 4), beta, gamma})};
    return tree;
}

constexpr char kBetaAsDelta[] = "DELTA   TXT";

class RebuildNames : public RebuildDisk, public testing::WithParamInterface<bool> {};

TEST_P(RebuildNames, ASecondNameGetsAnAliasAndStraySlotsGo) {
    const FileTree tree = NamesTree();
    MakeDisk(GetParam(), {}, &tree, [](BuiltDisk& disk) {
        // BETA.TXT, after DELTA.TXT, takes its 8.3 name, its two slots the
        // checksum of it.
        const uint64_t beta = disk.volumes.at(0).Find("\\DOCS\\BETA.TXT")->entryByte;
        for (unsigned i = 0; i < 11; ++i) disk.image.WriteByte(beta + i, uint8_t(kBetaAsDelta[i]));
        const uint8_t sum = ShortNameChecksum(reinterpret_cast<const uint8_t*>(kBetaAsDelta));
        for (uint64_t slot : {beta - 32, beta - 64}) disk.image.WriteByte(slot + kLfnChecksum, sum);
        // GAMMA.TXT's first slot no longer carries its checksum.
        const uint64_t gamma = disk.volumes.at(0).Find("\\DOCS\\GAMMA.TXT")->entryByte;
        disk.image.WriteByte(gamma - 64 + kLfnChecksum, 0x5A);
    });
    oracle::TempDir temp;
    ASSERT_NE(oracle::Fsck(temp, oracle::ExtractVolume(temp, image.string(), Volume())).status, 0)
        << "fsck.fat -n sees the damage";
    EXPECT_EQ(Rebuild(), 0);

    const uint64_t beta = Entry("\\DOCS\\BETA.TXT").entryByte;
    const std::vector<uint8_t> renamed = RepairedAt(beta);
    const std::string alias(renamed.begin(), renamed.begin() + 11);
    EXPECT_EQ(alias, "DELTA~1 TXT");
    for (uint64_t slot : {beta - 32, beta - 64})
        EXPECT_EQ(RepairedAt(slot)[kLfnChecksum], ShortNameChecksum(renamed.data())) << "the slots follow the alias";
    const uint64_t gamma = Entry("\\DOCS\\GAMMA.TXT").entryByte;
    for (uint64_t slot : {gamma - 32, gamma - 64}) EXPECT_EQ(RepairedAt(slot)[0], 0xE5) << "stray slots are deleted";
    EXPECT_EQ(RepairedAt(gamma)[0], 'G') << "the entry itself stays";
    EXPECT_EQ(RepairedAt(Entry("\\ALPHA.TXT").entryByte - 32)[0], 0x01) << "whole runs stay";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(RepairedAt(Entry("\\DOCS\\DELTA.TXT").entryByte).data()), 11),
              kBetaAsDelta)
        << "the first entry of the name keeps it";

    WriteBack();
    const oracle::CommandResult fsck = oracle::Fsck(temp, oracle::ExtractVolume(temp, image.string(), Volume()));
    EXPECT_EQ(fsck.status, 0) << fsck.output;
}

INSTANTIATE_TEST_SUITE_P(Families, RebuildNames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "fat32" : "fat16"; });

}  // namespace
}  // namespace rebuildtest
