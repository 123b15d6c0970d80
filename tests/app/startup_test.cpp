// Program entry, the start-up refusals, the state after start-up and the
// release of everything at shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app_record.h"
#include "discovery/discovery.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_dos.h"
#include "platform/host_files.h"
#include "platform/host_memory.h"
#include "platform/host_video.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

// Runs start-up against pretended host conditions. SetUp notes the low memory in use before each
// test, and TearDown expects the same figure afterwards, so a buffer that start-up leaves
// allocated has to be released by the test or by TearDown.
class StartUpTest : public testing::Test {
protected:
    void SetUp() override {
        // With /dev/null as standard input a wait for a key meets end of file at once instead of
        // blocking the run. Tests that count keys replace it again through StdinHolding.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        lowBefore = host::LowMemoryInUse();
        budgetBefore = host::LowMemoryBudget();
        host::ConfigureDisplay(host::DisplayKind::Headless, 1);
    }
    // The host settings go back first, so that no test inherits a pretended driver or a tight
    // memory budget. The buffers are freed before the record is cleared, because clearing it loses
    // the pointers to them; only then can the memory figure match.
    void TearDown() override {
        host::PretendWindowsRunning(false);
        host::PretendXmsDriver(false);
        host::SetReportedExtendedKb(65535);
        host::SetLowMemoryBudget(budgetBefore);
        // A refused start-up ends the process at once; here its buffers are given back.
        if (gApp) FreeGroup({gApp->eventQueue, gApp->moveDescriptors, gApp->extHandleTable});
        if (gApp) *gApp = AppRecord{};
        EXPECT_EQ(host::LowMemoryInUse(), lowBefore);
    }
    // The argv pointers refer to the strings inside `args`. The program name is therefore inserted
    // before they are collected, and the vector must not change again until ProgramMain returns.
    // Only standard output is captured here; a test interested in standard error captures it
    // itself.
    int RunProgram(std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), "tov");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        const int status = ProgramMain(int(argv.size()), argv.data());
        out = testing::internal::GetCapturedStdout();
        return status;
    }
    size_t lowBefore = 0, budgetBefore = 0;
};

// Standard input holding `keys`, so that a test sees how many keys were awaited.
void StdinHolding(const char* keys) {
    const std::filesystem::path p = ScratchFile("tov_startup_keys", ".txt");
    std::FILE* f = std::fopen(p.c_str(), "w");
    // A failed ASSERT leaves only this helper; the calling test carries on with whatever standard
    // input it had.
    ASSERT_NE(f, nullptr);
    std::fputs(keys, f);
    std::fclose(f);
    ASSERT_NE(std::freopen(p.c_str(), "r", stdin), nullptr);
    std::filesystem::remove(p);  // standard input keeps it open to the end
}

TEST_F(StartUpTest, WindowsRunningIsRefusedBeforeAnythingElse) {
    host::PretendWindowsRunning(true);
    StdinHolding("ab");
    std::string out;
    EXPECT_EQ(RunProgram({}, out), kExitCannotRun);
    // One wait takes 'a', so 'b' comes next. With no wait the next key would still be 'a', and
    // after two waits it would be end of file.
    EXPECT_EQ(std::fgetc(stdin), 'b') << "exactly one key is awaited";
    EXPECT_EQ(diagPartitionMb, 4) << "no arguments";
    EXPECT_EQ(out,
              "Windows is running... Please reboot without Windows...\n"
              "Could not initialize application\n");
    EXPECT_EQ(gApp, StaticAppRecord());
    // The refusal comes after the record and its event queue are set up but before the critical
    // error handler is installed, so TearDown still has buffers to free.
    EXPECT_EQ(gApp->eventQueue[0], 0xFFFF);
    EXPECT_EQ(gApp->step2Verdict, kStep2Bad);
    EXPECT_FALSE(host::CriticalErrorHandlerInstalled());
}

TEST_F(StartUpTest, ExtendedMemoryDriverIsRefused) {
    host::PretendXmsDriver(true);
    StdinHolding("xy");
    std::string out;
    EXPECT_EQ(RunProgram({"mb", "8"}, out), kExitCannotRun);
    EXPECT_EQ(std::fgetc(stdin), 'y') << "exactly one key is awaited";
    // The size is taken from the command line before start-up is tried, so it stays set although
    // start-up is refused.
    EXPECT_EQ(diagPartitionMb, 8);
    EXPECT_EQ(out,
              "ERROR: Found an Extended Memory Handler!\nReboot computer without XMS driver!\n"
              "Could not initialize application\n");
}

TEST_F(StartUpTest, RejectedCommandLineEndsBeforeStartUp) {
    host::PretendWindowsRunning(true);  // would print if start-up ran
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram({"-mb", "8"}, out), kExitCannotRun);
    const std::string err = testing::internal::GetCapturedStderr();
    // Searching with rfind from position 0 tests for a prefix: the first two lines are fixed,
    // while further usage text may follow.
    EXPECT_EQ(err.rfind("tov: -mb: not an argument of the program\ntov mb <size>\n", 0), 0u) << err;
    EXPECT_EQ(out, "") << "the usage is on standard error";
    EXPECT_EQ(err.find("Windows"), std::string::npos);
}

TEST_F(StartUpTest, FailingStartUpAllocationIsReportedWithItsSize) {
    MessageRecorder recorder;
    host::SetLowMemoryBudget(host::LowMemoryInUse() + 1500);  // the event queue fits, the table does not
    EXPECT_EQ(StartUp(), -1);
    ASSERT_EQ(recorder.Numbers(), std::vector<int>{23});
    // The argument is the size of the request that failed. The queue and the move descriptors were
    // served first, and what they leave of the 1500 bytes is too little for the 1024 of the handle
    // table.
    EXPECT_EQ(recorder.calls[0].args.at(0).i, 1024);
    EXPECT_NE(gApp->eventQueue, nullptr);
    EXPECT_NE(gApp->moveDescriptors, nullptr);
    EXPECT_EQ(gApp->extHandleTable, nullptr);
}

TEST_F(StartUpTest, FullStartUpThenShutDownGivesEverythingBack) {
    const std::string data = TOV_DATA_DIR;
    if (!std::filesystem::exists(data + "/BRAMBLE.IDX") || !std::filesystem::exists(data + "/BRAMBLE.GRP"))
        GTEST_SKIP() << "data files not built";
    host::SetDataDir(data);
    host::SetReportedExtendedKb(65535);
    ASSERT_EQ(StartUp(), 0);
    EXPECT_EQ(ExtSizeAtStartKb(), 65535u) << "the arena covers all that is reported";
    uint32_t reserved = 0;
    for (ListNode* n = gApp->extBlocks; n; n = n->next) reserved += Payload<ExtBlockRecord>(n)->sizeKb;
    // Free and reserved kilobytes must add up to the whole arena. Start-up already holds blocks
    // for messages and graphics, so the free figure alone would fall short of 65535.
    EXPECT_EQ(gApp->freeExtKb + reserved, 65535u);
    EXPECT_EQ(gApp->wizardStep, 0);
    EXPECT_EQ(gApp->step2Verdict, kStep2Bad);
    EXPECT_EQ(gApp->selectedDrive, nullptr);
    EXPECT_EQ(gApp->physicalDrives, nullptr);
    EXPECT_EQ(gApp->logicalDrives, nullptr);
    EXPECT_EQ(gApp->eventQueue[0], 0xFFFF);
    EXPECT_NE(gApp->messageBlock, 0);
    EXPECT_NE(gApp->graphicsBlock, 0);
    EXPECT_TRUE(host::CriticalErrorHandlerInstalled());
    EXPECT_EQ(host::VideoMode(), 0x12);

    EXPECT_EQ(ShutDown(), 0);
    EXPECT_FALSE(host::CriticalErrorHandlerInstalled());
    EXPECT_EQ(host::VideoMode(), 3);
    EXPECT_EQ(gApp->extBlocks, nullptr);
    EXPECT_EQ(gApp->messageBlock, 0);
    EXPECT_EQ(gApp->graphicsBlock, 0);
    EXPECT_EQ(gApp->graphicsList, nullptr);
    // TearDown makes the same comparison, but only after freeing buffers itself. Checked here, it
    // shows that ShutDown alone returned the memory.
    EXPECT_EQ(host::LowMemoryInUse(), lowBefore);
}

// The hook is a state and not a count: after two installs a single removal is enough to take it
// out.
TEST(CriticalErrorHook, InstallingTwiceOrRemovingTwiceDoesNothing) {
    SetCriticalErrorHook(true);
    SetCriticalErrorHook(true);
    EXPECT_TRUE(host::CriticalErrorHandlerInstalled());
    SetCriticalErrorHook(false);
    EXPECT_FALSE(host::CriticalErrorHandlerInstalled());
    SetCriticalErrorHook(false);
    EXPECT_FALSE(host::CriticalErrorHandlerInstalled());
}

class ReleaseDriveDataTest : public AppFixture {};

TEST_F(ReleaseDriveDataTest, FreesTheListsAndTheSelectedDrivesFatImage) {
    const uint32_t freeBefore = gApp->freeExtKb;
    for (int i = 0; i < 2; ++i) {
        PhysicalDrive* p = nullptr;
        LogicalDrive* d = nullptr;
        ASSERT_EQ(AllocGroup({Slot(p, sizeof(PhysicalDrive)), Slot(d, sizeof(LogicalDrive))}), 0);
        ASSERT_EQ(ListAppend(&gApp->physicalDrives, p), 0);
        ASSERT_EQ(ListAppend(&gApp->logicalDrives, d), 0);
    }
    // The selected drive is a second pointer to the payload of the second list entry, not a drive
    // of its own. Once the list is freed it would dangle, which is why the release must also set
    // it to null.
    LogicalDrive* selected = Payload<LogicalDrive>(ListAt(gApp->logicalDrives, 1));
    const int handle = ReserveExtBlock(gApp, 64);
    // The handle is checked while still an int, before it is narrowed to the 16 bits of the
    // drive's field.
    ASSERT_GT(handle, 0);
    selected->FatImageHandle = uint16_t(handle);
    gApp->selectedDrive = selected;

    ReleaseDriveData(gApp);
    EXPECT_EQ(gApp->physicalDrives, nullptr);
    EXPECT_EQ(gApp->logicalDrives, nullptr);
    EXPECT_EQ(gApp->selectedDrive, nullptr);
    EXPECT_EQ(FindExtBlock(gApp, uint16_t(handle)), nullptr);
    EXPECT_EQ(gApp->freeExtKb, freeBefore);

    ReleaseDriveData(gApp);  // nothing left: nothing happens
    EXPECT_EQ(gApp->freeExtKb, freeBefore);
}

}  // namespace
