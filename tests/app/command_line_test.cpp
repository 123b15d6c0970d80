// The program's command line: the two-character option match, the size
// conversion and the usage text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_record.h"
#include "app/startup.h"

namespace {

constexpr const char* kUsage =
    "tov mb <size>\n"
    "mb <size>:\tMegabytes for Diagnostic Partition\n"
    "End of parameters\n";

class CommandLineTest : public testing::Test {
protected:
    // The usage text waits for a key: standard input is empty, so it returns at once.
    void SetUp() override { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }

    int Parse(std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), "tov");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        diagPartitionMb = 0;
        testing::internal::CaptureStdout();
        const int result = ParseCommandLine(int(argv.size()), argv.data());
        out = testing::internal::GetCapturedStdout();
        return result;
    }
};

TEST_F(CommandLineTest, AcceptedArgumentsSetTheDiagnosticSize) {
    struct Case { std::vector<std::string> args; int32_t mb; };
    const Case cases[] = {
        {{"mb", "8"}, 8},
        {{"mb", "abc"}, 0},
        {{"mb", "8", "mb", "2"}, 2},
        {{"mbfoo", "12"}, 12},
        {{"mb5", "  -7x"}, -7},
        {{"mb", "+3"}, 3},
        {{"mb", "12abc34"}, 12},
        {{"mb", "99999999999"}, INT32_MAX},
        {{"mb", "-99999999999"}, INT32_MIN},
    };
    for (const Case& k : cases) {
        std::string out;
        EXPECT_EQ(Parse(k.args, out), 0) << k.args[0] << " " << k.args[1];
        EXPECT_EQ(diagPartitionMb, k.mb) << k.args[0] << " " << k.args[1];
        EXPECT_EQ(out, "");
    }
}

TEST_F(CommandLineTest, RejectedArgumentsShowTheUsage) {
    const std::vector<std::string> cases[] = {
        {"mb"}, {"-mb", "8"}, {"MB", "8"}, {"m"}, {""}, {"mb", "8", "x"}, {"mb", "8", "mb"},
    };
    for (const auto& args : cases) {
        std::string out;
        EXPECT_EQ(Parse(args, out), -1) << args[0];
        EXPECT_EQ(out, kUsage) << args[0];
    }
}

TEST_F(CommandLineTest, TableHasOneOptionAndAnEndRow) {
    EXPECT_STREQ(OptionTable[0].name, "mb <size>");
    EXPECT_STREQ(OptionTable[0].description, "Megabytes for Diagnostic Partition");
    EXPECT_EQ(OptionTable[0].id, 1);
    EXPECT_EQ(OptionTable[1].name, nullptr);
    EXPECT_EQ(OptionTable[1].id, 0);
}

}  // namespace
