// DOS services of the machine: the multiplex answers, the critical-error
// vector, and the files (data folder read-only, drive A: as a folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_dos.h"
#include "platform/host_files.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The pretended answers are switches that outlast a call, so the test checks the defaults first
// and turns both switches off again for the tests that follow.
TEST(HostDos, MultiplexAnswersNothingRunningUnlessTold) {
    EXPECT_EQ(host::MultiplexWindowsEnhanced(), 0x00);
    EXPECT_EQ(host::MultiplexWindowsReal(), 0x80);
    EXPECT_NE(host::MultiplexXmsCheck(), 0x80);

    host::PretendWindowsRunning(true);
    host::PretendXmsDriver(true);
    // Both 0x00 and 0x80 mean that enhanced-mode Windows is not running, so the answer must differ
    // from each.
    EXPECT_NE(host::MultiplexWindowsEnhanced(), 0x00);
    EXPECT_NE(host::MultiplexWindowsEnhanced(), 0x80);
    EXPECT_NE(host::MultiplexWindowsReal(), 0x80);
    EXPECT_EQ(host::MultiplexXmsCheck(), 0x80);
    host::PretendWindowsRunning(false);
    host::PretendXmsDriver(false);

    host::InstallCriticalErrorHandler();
    EXPECT_TRUE(host::CriticalErrorHandlerInstalled());
    host::RemoveCriticalErrorHandler();
    EXPECT_FALSE(host::CriticalErrorHandlerInstalled());
}

// The data folder and the floppy folder are siblings, and secret.txt lies above both: a path that
// climbs out with ".." would find a real file, so a null result there means refusal and not
// absence.
class HostFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir = ScratchFolder("tov_host_files");
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "data");
        std::ofstream(dir / "data" / "BRAMBLE.DAT") << "texts";
        std::ofstream(dir / "secret.txt") << "outside";
        host::SetDataDir((dir / "data").string());
        host::SetFloppyDir((dir / "a").string());
    }
    void TearDown() override {
        // These settings outlive the fixture, so they are pointed away from the folder before it
        // is deleted.
        host::SetDataDir(".");
        host::SetFloppyDir(".");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(HostFilesTest, DataFilesOpenForReadingOnly) {
    // The mode asks for writing too, yet the open succeeds and only the write fails. Callers that
    // use "rb+" throughout can therefore still read data files.
    std::FILE* f = host::OpenDataFile("BRAMBLE.DAT", "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputc('X', f), EOF) << "not writable";
    std::fclose(f);
    std::ifstream in(dir / "data" / "BRAMBLE.DAT");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "texts");
    EXPECT_EQ(host::OpenDataFile("BRAMBLE.GRP", "rb+"), nullptr);
    EXPECT_EQ(host::OpenDataFile("../secret.txt", "rb+"), nullptr);
}

TEST_F(HostFilesTest, DriveAIsTheFloppyFolder) {
    std::FILE* f = host::OpenFloppyFile("A:\\QUILLET.NRM", "wb+");
    ASSERT_NE(f, nullptr);
    std::fputs("rescue", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(dir / "a" / "QUILLET.NRM"));

    // The file was created in upper case, so on a case-sensitive file system this finds it only by
    // a search that ignores case.
    f = host::OpenFloppyFile("a:\\quillet.nrm", "rb+");
    ASSERT_NE(f, nullptr) << "drive letter and name are case-blind for an existing file";
    std::fclose(f);

    // Another drive, a missing backslash, parent folders with either slash, a subfolder, and paths
    // without a file name. Each is tried in both modes, as "wb+" would create a file where "rb+"
    // merely finds none.
    const char* refused[] = {"C:\\QUILLET.NRM", "A:QUILLET.NRM", "A:\\..\\secret.txt", "A:\\..",
                             "A:\\DIR\\FILE",   "A:\\x/../../secret.txt", "A:\\", "", "A"};
    for (const char* path : refused) {
        EXPECT_EQ(host::OpenFloppyFile(path, "rb+"), nullptr) << path;
        EXPECT_EQ(host::OpenFloppyFile(path, "wb+"), nullptr) << path;
    }
    // A well-formed name that does not exist also gives null, and "rb+" does not create it.
    EXPECT_EQ(host::OpenFloppyFile("A:\\NOTHERE.NRM", "rb+"), nullptr);
}

}  // namespace
