// The report's words: every findings bit the examination can set has its
// own line, an unknown bit is still shown, and 8.3 names read as DOS shows
// them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fat/fat_findings.h"
#include "messages/catalogue.h"
#include "report/examine.h"
#include "report/finding_names.h"

namespace {

TEST(ReportWords, EveryKnownBitHasItsOwnWords) {
    struct Case { const char* word; std::span<const FindingName> table; uint32_t bits; };
    const Case cases[] = {
        {"partition", PartitionFindingNames(), 0x00003FFFu},
        {"boot", BootFindingNames(), 0x07FFFFFFu},
        {"FAT", FatFindingNames(), 0x003FFFFFu},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words = NameFindings(c.table, c.bits);
        const std::set<std::string> distinct(words.begin(), words.end());
        EXPECT_EQ(words.size(), size_t(__builtin_popcount(c.bits))) << c.word;
        EXPECT_EQ(distinct.size(), words.size()) << c.word;
        for (const std::string& w : words) EXPECT_EQ(w.find("finding bit"), std::string::npos) << c.word << ": " << w;
    }
}

TEST(ReportWords, VerdictBitsAreNotFindingsAndUnknownBitsAreShown) {
    EXPECT_TRUE(NameFindings(FatFindingNames(), StatusDamaged | StatusClean | StatusRepairPending).empty());
    EXPECT_EQ(NameFindings(BootFindingNames(), 1u << 27), std::vector<std::string>{"finding bit 27"});
    EXPECT_EQ(NameFindings(PartitionFindingNames(), 1u << 27), std::vector<std::string>{"finding bit 27"});
}

// The reasons a drive is examined in part go into messages 71 and 72,
// whose lines the message builder checks with the longest of them.
TEST(ReportWords, InPartReasonsFitTheMessagesThatNameThem) {
    uint32_t bits = 0;
    for (const InPartReason& r : kInPartReasons) {
        EXPECT_LE(std::string(r.words).size(), std::string(kLongestInPartReason).size()) << r.words;
        bits |= r.bit;
    }
    EXPECT_EQ(bits, FatPartReasons);
}

// Code-page names read in UTF-8, as a terminal of today shows them; the
// backslash and control bytes stay visible as \xNN.
TEST(ReportWords, EntryNamesReadAsDosShowsThem) {
    struct Case { const char raw[12]; const char* name; };
    const Case cases[] = {
        {"README  TXT", "README.TXT"},
        {"NOEXT      ", "NOEXT"},
        {"\x05" "BC     DAT", "\u03C3BC.DAT"},  // 05h stands for E5h, code page 437's sigma
        {"A\\B     C  ", "A\\x5CB.C"},
        {"\x82T      TX\x7F", "\u00E9T.TX\\x7F"},
        {"\x90T\x90     TXT", "\u00C9T\u00C9.TXT"},
        {"\x8ERGER   DOC", "\u00C4RGER.DOC"},
        {"\x01\xFF      \xB3  ", "\\x01\u00A0.\u2502"},
    };
    for (const Case& c : cases) {
        uint8_t entry[32] = {};
        std::copy(c.raw, c.raw + 11, entry);
        EXPECT_EQ(EntryName(entry), c.name);
    }
}

}  // namespace
