// The report routine memory tells the operator through: what start-up
// installs reaches the message routine, and without one nothing is shown.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "memory/memory_report.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"

namespace {

// Checks the step between the memory code and the operator. MemoryReport passes number, flag and
// arguments to the routine that SetMemoryReport last installed, and its second argument chooses
// between a question and a notice. That routine outlives a single test, so TearDown installs the
// start-up one again.
class MemoryReportTest : public AppFixture {
protected:
    void TearDown() override {
        InstallStartUpHooks();
        AppFixture::TearDown();
    }
};

TEST_F(MemoryReportTest, InstalledRoutineShowsTheMessageWithItsFlagAndArguments) {
    MessageRecorder recorder;
    recorder.Answer({true});
    EXPECT_EQ(MemoryReport(34, true, {ArgLong(3)}), 0);
    EXPECT_EQ(MemoryReport(29, false), 0);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].number, 34);
    EXPECT_EQ(recorder.calls[0].flags, MsgAsk);
    ASSERT_EQ(recorder.calls[0].args.size(), 1u);
    EXPECT_EQ(recorder.calls[0].args[0].kind, ArgKind::Int32);
    EXPECT_EQ(recorder.calls[1].number, 29);
    EXPECT_EQ(recorder.calls[1].flags, MsgWait);
    EXPECT_TRUE(recorder.calls[1].args.empty());
}

TEST_F(MemoryReportTest, WithoutARoutineNothingIsShownAndAQuestionIsAnsweredNo) {
    MessageRecorder recorder;
    SetMemoryReport(nullptr);
    // Without a routine a question comes back as -1, which keeps the caller from going ahead,
    // while a notice gives 0 although nobody saw it.
    EXPECT_EQ(MemoryReport(34, true, {ArgLong(3)}), -1);
    EXPECT_EQ(MemoryReport(23, false, {ArgInt(10)}), 0);
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
