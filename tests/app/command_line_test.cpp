// The program's command line: the two-character option match, the size
// conversion and the usage text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app_record.h"
#include "support/scratch.h"

namespace {

constexpr const char* kUsage =
    "tov mb <size>\n"
    "mb <size>:\tMegabytes for Diagnostic Partition\n"
    "End of parameters\n"
    "A disk or disk image is given as: tov --disk IMAGE [mb <size>]\n"
    "Every option and mode (--report, --json, --undo): tov --help\n";

// Standard input holding one key, to show that none is read.
void StdinHoldingOneKey() {
    const std::string path = ScratchFile("tov_command_line_key", ".txt").string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("k", f);
    std::fclose(f);
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    std::remove(path.c_str());
}

class CommandLineTest : public testing::Test {
protected:
    // Standard input is empty: a key read would return at once (none is awaited).
    void SetUp() override { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }

    int Parse(std::vector<std::string> args, std::string& out, std::string& err) {
        args.insert(args.begin(), "tov");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        diagPartitionMb = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = ParseCommandLine(int(argv.size()), argv.data());
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return result;
    }
};

// Values and names the two-character match accepts loosely are read all the
// same, and said on standard error, one line each.
TEST_F(CommandLineTest, AcceptedArgumentsSetTheDiagnosticSize) {
    struct Case { std::vector<std::string> args; int32_t mb; const char* err; };
    const Case cases[] = {
        {{"mb", "8"}, 8, ""},
        {{"mb", "abc"}, 0, "tov: mb abc: not a whole number; the size read is 0\n"},
        {{"mb", "8", "mb", "2"}, 2, ""},
        {{"mbfoo", "12"}, 12, "tov: mbfoo: read as mb\n"},
        {{"mb5", "  -7x"}, -7, "tov: mb5: read as mb\ntov: mb   -7x: not a whole number; the size read is -7\n"},
        {{"mb", "+3"}, 3, ""},
        {{"mb", "12abc34"}, 12, "tov: mb 12abc34: not a whole number; the size read is 12\n"},
        {{"mb", "99999999999"}, INT32_MAX, ""},
        {{"mb", "-99999999999"}, INT32_MIN, ""},
    };
    for (const Case& k : cases) {
        std::string out, err;
        EXPECT_EQ(Parse(k.args, out, err), 0) << k.args[0] << " " << k.args[1];
        EXPECT_EQ(diagPartitionMb, k.mb) << k.args[0] << " " << k.args[1];
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, k.err) << k.args[0] << " " << k.args[1];
    }
}

// The usage goes to standard error after one line that says what was
// wrong, and no key is awaited. An argument that names a file is an image
// given without --disk, as a newcomer types it.
TEST_F(CommandLineTest, RejectedArgumentsShowTheUsage) {
    const std::string image = ScratchFile("tov_command_line_image", ".img").string();
    std::FILE* f = std::fopen(image.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case { std::vector<std::string> args; std::string first; };
    const Case cases[] = {
        {{"mb"}, "tov: mb: the size in megabytes is missing\n"},
        {{"-mb", "8"}, "tov: -mb: not an argument of the program\n"},
        {{"MB", "8"}, "tov: MB: not an argument of the program\n"},
        {{"m"}, "tov: m: not an argument of the program\n"},
        {{"-n"}, "tov: -n: not an argument of the program\n"},
        {{"mb", "8", "x"}, "tov: x: not an argument of the program\n"},
        {{"mb", "8", "mb"}, "tov: mb: the size in megabytes is missing\n"},
        {{image}, "tov: " + image + ": not an argument of the program; to examine this image, give --disk " +
                      image + "\n"},
    };
    StdinHoldingOneKey();
    for (const Case& k : cases) {
        std::string out, err;
        EXPECT_EQ(Parse(k.args, out, err), -1) << k.args[0];
        EXPECT_EQ(err, k.first + kUsage) << k.args[0];
        EXPECT_EQ(out, "") << k.args[0];
    }
    EXPECT_EQ(std::fgetc(stdin), 'k') << "a key was read";
    std::remove(image.c_str());
}

TEST_F(CommandLineTest, TableHasOneOptionAndAnEndRow) {
    EXPECT_STREQ(OptionTable[0].name, "mb <size>");
    EXPECT_STREQ(OptionTable[0].description, "Megabytes for Diagnostic Partition");
    EXPECT_EQ(OptionTable[0].id, 1);
    EXPECT_EQ(OptionTable[1].name, nullptr);
    EXPECT_EQ(OptionTable[1].id, 0);
}

}  // namespace
