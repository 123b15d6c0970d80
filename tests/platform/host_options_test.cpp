// The machine options: what is the program's, what the machine takes, and
// the one-line refusals of malformed options.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_disk.h"
#include "platform/host_files.h"
#include "platform/host_memory.h"
#include "platform/host_options.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Run leaves its outcome in programArgs, options and error, while disks, memory sizes and the
// floppy folder change in the host itself. Those host settings are what TearDown has to undo.
class HostOptionsTest : public testing::Test {
protected:
    void SetUp() override {
        dir = ScratchFolder("tov_host_options");
        fs::create_directories(dir / "floppy");
        image = (dir / "d.img").string();
        // 64 sectors of 512 bytes, exactly what the geometry 2/2/16 used below addresses.
        std::ofstream(image, std::ios::binary) << std::string(64 * 512, '\0');
    }
    void TearDown() override {
        // The disks are detached before their image files are deleted with the folder.
        host::DetachAllDisks();
        host::SetReportedExtendedKb(65535);
        host::SetLowMemoryBudget(budget);
        host::SetFloppyDir(".");
        fs::remove_all(dir);
    }
    // Builds an argv with the program name in front and applies it. The argument list is taken by
    // value because argv needs writable strings. programArgs and error start empty on each call,
    // but options is passed on as the last call left it.
    bool Run(std::vector<std::string> args) {
        args.insert(args.begin(), "tov");
        std::vector<char*> argv;
        // The pointers are collected only after the insertion, which can move the strings and
        // leave earlier pointers dangling.
        for (std::string& a : args) argv.push_back(a.data());
        programArgs.clear();
        error.clear();
        return host::ApplyMachineOptions(int(argv.size()), argv.data(), programArgs, options, error);
    }
    fs::path dir;
    std::string image;
    std::vector<std::string> programArgs;
    host::MachineOptions options;
    std::string error;
    size_t budget = host::LowMemoryBudget();
};

TEST_F(HostOptionsTest, ArgumentsWithoutTwoDashesAreTheProgramsOwn) {
    // --disk consumes the image name after it, while --read-only takes no value. The single-dash
    // -mb and the bare words pass through in their order, behind the program name.
    ASSERT_TRUE(Run({"--disk", image, "mb", "8", "--read-only", "-mb", "MB"})) << error;
    EXPECT_EQ(programArgs, (std::vector<std::string>{"tov", "mb", "8", "-mb", "MB"}));
    EXPECT_EQ(host::DiskCount(), 1);
    host::DetachAllDisks();
    ASSERT_TRUE(Run({})) << error;
    EXPECT_EQ(programArgs, std::vector<std::string>{"tov"});
}

TEST_F(HostOptionsTest, OptionsReachTheMachine) {
    const std::string floppy = (dir / "floppy").string();
    // Values are given in both forms, after an equals sign and as the next argument.
    ASSERT_TRUE(Run({"--disk=" + image + ":2/2/16", "--xms-kb", "8000", "--low-kb=300", "--floppy", floppy,
                     "--display", "headless", "--scale", "3", "--no-mouse", "--bad-sector", "0:5:r",
                     "--write-budget", "7", "--no-disk-extensions"}))
        << error;
    EXPECT_EQ(host::ExtendedMemorySizeKb(), 8000);
    EXPECT_EQ(host::LowMemoryBudget(), 300u * 1024);
    EXPECT_EQ(host::FloppyDir(), floppy);
    const host::Geometry g = host::DiskGeometry(0);
    EXPECT_EQ(g.cylinders, 2u);
    EXPECT_EQ(g.heads, 2u);
    EXPECT_EQ(g.sectors, 16u);
    std::vector<uint8_t> buf(512);
    host::DiskRegs r;
    // A one-sector read from the first hard disk. Sector numbers start at 1, so cylinder 0, head
    // 0, sector 6 is LBA 5, the sector that --bad-sector 0:5:r makes unreadable.
    r.ah = 0x02, r.al = 1, r.cl = 6, r.dl = 0x80, r.buffer = buf.data();  // LBA 5
    host::Int13(r);
    EXPECT_TRUE(r.carry) << "the injected bad sector";
    host::DiskRegs check;
    // Function 41h with 55AAh in BX asks whether the INT 13h extensions are present; carry set
    // means they are not.
    check.ah = 0x41, check.bx = 0x55AA, check.dl = 0x80;
    host::Int13(check);
    EXPECT_TRUE(check.carry) << "a BIOS without the INT 13h extensions";
}

TEST_F(HostOptionsTest, HelpAndVersionAreFlagsOnly) {
    ASSERT_TRUE(Run({"--help"}));
    EXPECT_TRUE(options.help);
    // The same missing image without --version is an error, as the table of malformed options
    // shows, so success here proves the disk was not attached.
    ASSERT_TRUE(Run({"--version", "--disk", (dir / "missing.img").string()}));
    EXPECT_TRUE(options.version) << "nothing is opened for --version";
    EXPECT_NE(std::string(host::MachineOptionsHelp()).find("--disk IMAGE[:C/H/S]"), std::string::npos);
}

TEST_F(HostOptionsTest, MalformedOptionsGiveOneLineNamingTheOption) {
    const std::string missing = (dir / "no-such.img").string();
    // Besides the arguments, each case holds a text the error must contain: the option, the path,
    // or part of the message.
    struct Case { std::vector<std::string> args; std::string named; };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--disk"}, "--disk"},
        {{"--disk", missing}, missing},
        {{"--disk", image + ":0/16/63"}, "geometry"},
        {{"--disk", image + ":10/256/63"}, "geometry"},
        {{"--disk", image + ":10/16/64"}, "geometry"},
        {{"--disk", image + ":-1/16/63"}, "bad geometry -1/16/63"},
        {{"--disk", image + ":10/+16/63"}, "bad geometry"},
        {{"--disk", image + ":10//63"}, "bad geometry"},
        {{"--script", dir.string()}, "is a folder, not a script file"},
        {{"--display", "vga"}, "--display"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "2x"}, "--scale"},
        {{"--xms-kb", "4193280"}, "--xms-kb"},
        {{"--xms-kb", "-1"}, "--xms-kb"},
        {{"--low-kb", "lots"}, "--low-kb"},
        {{"--read-only=yes"}, "--read-only"},
        {{"--floppy", missing}, "--floppy"},
        {{"--data", missing}, "--data"},
        {{"--bad-sector", "0:x"}, "--bad-sector"},
        {{"--bad-sector", "0:5:q"}, "--bad-sector"},
        {{"--disk", image, "--bad-sector", "1:5"}, "--bad-sector"},
        {{"--write-budget", "-3"}, "--write-budget"},
        {{"--"}, "--"},
    };
    // The geometry cases sit just outside the limits: 0 cylinders, 256 heads, 64 sectors. Signs
    // and empty fields are refused as well, even where the number itself, as in +16, would be in
    // range.
    for (const Case& k : cases) {
        EXPECT_FALSE(Run(k.args)) << k.args[0];
        EXPECT_NE(error.find(k.named), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // A command line can fail after its disk was attached: --bad-sector 1:5 names a second
        // disk when only one is given. Detaching keeps that disk out of the next case.
        host::DetachAllDisks();
    }
}

TEST_F(HostOptionsTest, ImageNameMayHoldAColon) {
    const std::string odd = (dir / "a:b.img").string();
    std::ofstream(odd, std::ios::binary) << std::string(1024, '\0');
    ASSERT_TRUE(Run({"--disk", odd})) << error;
    EXPECT_EQ(host::DiskCount(), 1);
    host::DetachAllDisks();
    // Even one whose suffix looks like a geometry, when that is the file's name.
    fs::create_directories(dir / "x:1" / "2");
    // The full path ends in x:1/2/3, which also reads as an image x with the geometry 1/2/3. The
    // file that exists under the whole name has to win.
    const std::string chsLike = (dir / "x:1" / "2" / "3").string();
    std::ofstream(chsLike, std::ios::binary) << std::string(1024, '\0');
    ASSERT_TRUE(Run({"--disk", chsLike})) << error;
    // A suffix taken as geometry would give 2 heads here.
    EXPECT_EQ(host::DiskGeometry(0).heads, 16u) << "inferred, not 1/2/3";
}

}  // namespace

namespace {

TEST_F(HostOptionsTest, UndoNamesItsRescueFile) {
    ASSERT_TRUE(Run({"--undo", "r.nrm", "--disk", image})) << error;
    EXPECT_EQ(options.undoFile, "r.nrm");
    EXPECT_EQ(host::DiskCount(), 1);
    host::DetachAllDisks();
    // The path lies in a folder x that this test does not create; the option is accepted and the
    // name kept as given.
    ASSERT_TRUE(Run({"--undo=x/QUILLET.NRM"})) << error;
    EXPECT_EQ(options.undoFile, "x/QUILLET.NRM");
    // A missing value and an empty one are told apart: the bare option has nothing after it, the
    // equals sign is followed by nothing, and each has its own message.
    EXPECT_FALSE(Run({"--undo"}));
    EXPECT_EQ(error, "--undo: a value is missing");
    EXPECT_FALSE(Run({"--undo="}));
    EXPECT_EQ(error, "--undo : no rescue file named");
}

}  // namespace
