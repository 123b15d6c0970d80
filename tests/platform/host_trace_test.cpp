// The trace lines in their exact form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host_trace.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(HostTrace, LinesInTheirExactForm) {
    const fs::path path = ScratchFile("tov_host_trace", ".txt");
    std::string error;
    EXPECT_FALSE(host::TraceEnabled());
    // The expected text below has no "exit 9", so this call must leave no line behind, not even
    // one held back until the trace opens.
    host::TraceExit(9);  // nothing is written without a trace
    ASSERT_TRUE(host::OpenTrace(path.string(), error)) << error;
    EXPECT_TRUE(host::TraceEnabled());
    // The line break is written as a backslash and an n, so a message of several lines still takes
    // one line of the trace.
    host::TraceMessage(12, "ask", "yes", "Write the table?\nIt is pending.");
    host::TraceMessage(20, "wait", "-", "Done");
    // An empty text keeps the space before it, so this line ends in a blank.
    host::TraceMessage(3, "keep", "-", "");
    // The carriage return is dropped and the line feed escaped: the pair comes out as a single \n.
    host::TraceFatal(2, "LoadMessageBase", "Cannot open BRAMBLE.IDX\r\n");
    host::TraceStep(0, 0, 1);
    host::TraceStep(3, -1, 3);
    // The 48 is written in decimal, the three values after it as eight hex digits, zero included.
    host::TraceDrive('C', 48, 0, 0xC0000001u, 0x20000000u);
    host::TraceWrite(0x80, 1023, 254, 63, 1, true);
    host::TraceWrite(0x81, 0, 1, 1, 128, false);
    host::TraceRescue("save", true);
    host::TraceRescue("restore", false);
    host::TraceChooserOpen();
    host::TraceChooserPick(48);
    host::TraceExit(4);
    // The trace is closed before the file is read, so no line can still be waiting in a buffer.
    host::CloseTrace();
    EXPECT_FALSE(host::TraceEnabled());

    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(),
              "msg 12 ask yes Write the table?\\nIt is pending.\n"
              "msg 20 wait - Done\n"
              "msg 3 keep - \n"
              "fatal 2 LoadMessageBase Cannot open BRAMBLE.IDX\\n\n"
              "step 0 0 1\n"
              "step 3 -1 3\n"
              "drive C 48 0x00000000 0xC0000001 0x20000000\n"
              "write 0x80 1023 254 63 1 ok\n"
              "write 0x81 0 1 1 128 fail\n"
              "rescue save ok\n"
              "rescue restore fail\n"
              "chooser open\n"
              "chooser pick 48\n"
              "exit 4\n");
    fs::remove(path);
}

TEST(HostTrace, UnwritablePathIsRefusedNamingIt) {
    std::string error;
    // The folder in this path is not made by the test, so the file cannot be created in it.
    const std::string path = (ScratchFile("no-such-dir", "") / "t.txt").string();
    EXPECT_FALSE(host::OpenTrace(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(host::TraceEnabled());
}

// A trace that cannot be written stops at its first line, says so once, and
// marks the run as a machine error.
TEST(HostTrace, ALineThatCannotBeWrittenStopsTheTrace) {
    // On Linux /dev/full opens normally and fails each write with "No space left on device", so
    // the error first shows at a line, not in OpenTrace.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string error;
    ASSERT_TRUE(host::OpenTrace("/dev/full", error)) << error;
    EXPECT_FALSE(host::TraceFailed());
    testing::internal::CaptureStderr();
    host::TraceStep(0, 0, 1);
    // The first step has already ended the trace. This one must stay silent, which the exact
    // comparison of the error output confirms.
    host::TraceStep(1, 0, 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(host::TraceFailed());
    EXPECT_FALSE(host::TraceEnabled());
    EXPECT_EQ(said, "tov: --trace /dev/full: cannot write the trace: No space left on device\n");
    // A new trace starts afresh.
    const fs::path path = fs::path(testing::TempDir()) / "tov_host_trace_after.txt";
    ASSERT_TRUE(host::OpenTrace(path.string(), error)) << error;
    // The failure mark outlasts the stopped trace and is cleared by the next successful OpenTrace.
    EXPECT_FALSE(host::TraceFailed());
    host::CloseTrace();
}

}  // namespace
