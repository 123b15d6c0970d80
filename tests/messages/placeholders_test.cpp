// Expansion of message texts: every placeholder, the dropped pairs, the
// final %, the output bound, and arguments that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/placeholders.h"

namespace {

// Runs message texts with typed arguments through the expander and compares the output, the
// reported problems and the scanned placeholder list. The tests go through Expand, except the
// last, which calls the scanner directly. Expand fills its buffer with Z first, so the returned
// count equals the string's length only if the terminator directly follows the text. Passing no
// problems vector leaves mismatches unreported, and the capacity counts the terminator.
std::string Expand(const char* raw, std::vector<MsgArg> args, std::vector<std::string>* problems = nullptr,
                   size_t capacity = 256) {
    std::vector<char> out(capacity, 'Z');
    size_t n = ExpandText(raw, args, out.data(), out.size(), problems);
    std::string s(out.data());
    EXPECT_EQ(n, s.size());
    return s;
}

struct Case {
    const char* raw;
    std::vector<MsgArg> args;
    const char* expected;
};

TEST(Placeholders, EachPlaceholderPrintsItsArgument) {
    // Several values sit on a boundary. 0x1241 shows that %c uses only the low byte, 0x41. The
    // lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // 1e300 is beyond a float's range and so prints as inf.
    const std::vector<Case> cases = {
        {"plain text", {}, "plain text"},
        {"drive %c:", {ArgChar('A')}, "drive A:"},
        {"low byte %c", {ArgChar(0x1241)}, "low byte A"},
        {"%d and %d", {ArgInt(-5), ArgInt(32767)}, "-5 and 32767"},
        {"%u", {ArgUInt(65535)}, "65535"},
        {"%x %X", {ArgUInt(0xBEEF), ArgInt(0xbeef)}, "beef BEEF"},
        {"%ld bytes", {ArgLong(70000)}, "70000 bytes"},
        {"%lx", {ArgLong(70000)}, "70000"},          // the letter after l is skipped
        {"%lq!", {ArgLong(-2147483647 - 1)}, "-2147483648!"},
        {"%l", {ArgLong(12)}, "12"},                 // %l at the very end
        {"file %s.", {ArgStr("A:\\QUILLET.NRM")}, "file A:\\QUILLET.NRM."},
        {"[%s]", {ArgStr(nullptr)}, "[]"},
        {"%f", {ArgDouble(2.0)}, "2.00"},
        {"%f", {ArgDouble(3.14159)}, "3.14"},
        {"%f", {ArgDouble(0.005)}, "0.00"},          // as a float 0.005 is just below
        {"%f", {ArgDouble(1e300)}, "inf"},
        {"a%%b%qc", {}, "abc"},                      // unknown pairs print nothing
        {"100%", {}, "100"},                         // a final % is dropped
        {"%", {}, ""},
        {"%c|", {ArgChar(0)}, "|"},                  // a NUL character prints nothing
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        EXPECT_EQ(Expand(c.raw, c.args, &problems), c.expected) << c.raw;
        // Dropped pairs and a final % must not be reported either: they take no argument, so
        // nothing mismatches.
        EXPECT_TRUE(problems.empty()) << c.raw << ": " << (problems.empty() ? "" : problems[0]);
    }
}

TEST(Placeholders, WrongMissingOrExtraArgumentsPrintNothingAndAreNamed) {
    struct Bad {
        const char* raw;
        std::vector<MsgArg> args;
        const char* expected;
        const char* problem;
    };
    // Width counts, not just being a number: %d refuses a 32-bit argument and %ld a 16-bit one.
    // The literal text around a refused placeholder still prints.
    const std::vector<Bad> cases = {
        {"[%s]", {ArgInt(7)}, "[]", "placeholder 1 (%s) was given a Int16"},
        {"[%d]", {ArgStr("x")}, "[]", "placeholder 1 (%d) was given a String"},
        {"[%d]", {ArgLong(1)}, "[]", "placeholder 1 (%d) was given a Int32"},
        {"[%ld]", {ArgInt(1)}, "[]", "placeholder 1 (%ld) was given a Int16"},
        {"%d-%d", {ArgInt(1)}, "1-", "placeholder 2 (%d) has no argument"},
        {"none", {ArgInt(1)}, "none", "1 arguments given, the text takes 0"},
    };
    for (const Bad& c : cases) {
        std::vector<std::string> problems;
        EXPECT_EQ(Expand(c.raw, c.args, &problems), c.expected) << c.raw;
        // Stops the test here if the count is wrong, since the next line reads problems[0].
        ASSERT_EQ(problems.size(), 1u) << c.raw;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
    // A wrong argument is consumed: the next placeholder takes the next one.
    std::vector<std::string> problems;
    // The string placeholder refuses 1 and prints nothing, then %d prints 2, which leaves the
    // space in front. If the refused argument were not consumed, the result would be " 1".
    EXPECT_EQ(Expand("%s %d", {ArgInt(1), ArgInt(2)}, &problems), " 2");
    EXPECT_EQ(problems.size(), 1u);
}

TEST(Placeholders, OutputIsCutAtItsCapacity) {
    std::string longArg(300, 'x');
    // A capacity of 10 leaves nine characters and the terminator: "ab" and seven of the 300 x's.
    // The cut may also fall inside a number, as the last case shows.
    EXPECT_EQ(Expand("ab%s", {ArgStr(longArg.c_str())}, nullptr, 10), "abxxxxxxx");
    EXPECT_EQ(Expand("abcdefghijkl", {}, nullptr, 5), "abcd");
    EXPECT_EQ(Expand("%ld", {ArgLong(-2147483647)}, nullptr, 4), "-21");
}

TEST(Placeholders, ScanListsKindsInOrder) {
    // The %% after %d and the %q are the two dropped pairs; neither enters the list, and neither
    // counts as a final percent.
    PlaceholderScan scan = ScanPlaceholders("%ld at %s, handle %d%% %q");
    ASSERT_EQ(scan.list.size(), 3u);
    EXPECT_EQ(scan.list[0].kind, ArgKind::Int32);
    EXPECT_EQ(scan.list[1].kind, ArgKind::String);
    EXPECT_EQ(scan.list[2].kind, ArgKind::Int16);
    EXPECT_EQ(scan.dropped.size(), 2u);
    EXPECT_FALSE(scan.finalPercent);
    EXPECT_TRUE(ScanPlaceholders("50%").finalPercent);
    // %l swallows the next letter, which is then no placeholder of its own.
    EXPECT_EQ(ScanPlaceholders("%lss").list.size(), 1u);
}

}  // namespace
