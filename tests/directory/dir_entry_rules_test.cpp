// The entry check rule by rule, on one sound file entry changed a field at a
// time, for both families; the long-name slot test and the dotted name.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "fat/dir_entry.h"
#include "support/dir_entry_sample.h"

namespace {

// Copies exactly 11 bytes and no terminator, so each literal has to spell out the full field: 8
// name bytes, then 3 extension bytes, padded with spaces. A shorter literal would make memcpy read
// past its end.
void SetName(Entry& e, const char* name11) { std::memcpy(e.data() + kDeName, name11, 11); }

Entry SoundFile() { return SampleFileEntry("README  TXT"); }

// Starts from a zero word, so the result holds this one check's findings and nothing else. With
// the default `end` the name part is searched against the whole list of refused bytes;
// EndByteShortensTheNameSearchOnly passes '.' instead.
uint32_t Check16(const Entry& e, uint8_t end = kNameCharsEnd) {
    uint32_t f = 0;
    // The check returns 0 even for entries with findings, which come back through `f` alone.
    // EXPECT rather than ASSERT lets the helper go on and return the word.
    EXPECT_EQ(CheckDirEntry16(e.data(), f, end), 0);
    return f;
}
uint32_t Check32(const Entry& e, uint8_t end = kNameCharsEnd) {
    uint32_t f = 0;
    EXPECT_EQ(CheckDirEntry32(e.data(), f, end), 0);
    return f;
}

// One change to the sound entry and the exact finding word each family must give. The whole word
// is compared, so a finding too many fails a case just as a missing one does.
struct RuleCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything; each case has
    // to carry its values in its own body.
    void (*change)(Entry&);
    uint32_t expect16;
    // Differs from `expect16` where the high cluster word matters. With high word 1 and low word
    // 0, the 16-bit check sees cluster 0 and reports EntryNoFirstCluster, while the 32-bit check
    // sees cluster 0x10000 and reports nothing.
    uint32_t expect32;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// The cases also pass month 0, 13 and 15 and day 0, which have to reach the date word unaltered
// for the check to see them. Years run up to 2107, the last that 7 bits counted from 1980 can hold
// (1980 + 127).
void Date(Entry& e, unsigned y, unsigned m, unsigned d) { Put16(e.data(), kDeDate, PackDirDate(y, m, d)); }

// Each case starts from a fresh sound entry, and the first changes nothing, which proves the base
// gives no findings. The names become test names, so they must be unique and use letters, digits
// and underscores only.
const RuleCase kRules[] = {
    {"sound_file", [](Entry&) {}, 0, 0},
    // Name characters.
    {"lower_case_name", [](Entry& e) { SetName(e, "readme  TXT"); }, EntryLowerCase, EntryLowerCase},
    {"lower_case_ext", [](Entry& e) { SetName(e, "README  txt"); }, EntryLowerCase, EntryLowerCase},
    {"space_inside_name", [](Entry& e) { SetName(e, "READ ME TXT"); }, EntryBadNameChar, EntryBadNameChar},
    {"space_then_last_byte", [](Entry& e) { SetName(e, "A      BTXT"); }, EntryBadNameChar, EntryBadNameChar},
    {"leading_space", [](Entry& e) { SetName(e, " README TXT"); }, EntryBadNameChar, EntryBadNameChar},
    {"space_inside_ext", [](Entry& e) { SetName(e, "README  T X"); }, EntryBadNameChar, EntryBadNameChar},
    {"short_ext_padded", [](Entry& e) { SetName(e, "README  TX "); }, 0, 0},
    {"ext_leading_space_not_judged", [](Entry& e) { SetName(e, "README   TX"); }, 0, 0},
    {"blank_ext", [](Entry& e) { SetName(e, "README     "); }, 0, 0},
    {"dot_in_name", [](Entry& e) { SetName(e, "READ.ME TXT"); }, EntryBadNameChar, EntryBadNameChar},
    {"dot_in_ext", [](Entry& e) { SetName(e, "README  .TX"); }, EntryBadNameChar, EntryBadNameChar},
    {"first_byte_05", [](Entry& e) { e[0] = kDeStandsForE5; }, 0, 0},
    {"first_byte_e5", [](Entry& e) { e[0] = kDeDeleted; }, 0, 0},
    {"e5_in_ext", [](Entry& e) { e[kDeExt + 1] = 0xE5; }, EntryBadNameChar, EntryBadNameChar},
    {"high_byte_in_name", [](Entry& e) { e[3] = 0x80; }, EntryBadNameChar, EntryBadNameChar},
    {"high_byte_in_ext", [](Entry& e) { e[kDeExt] = 0xFE; }, EntryBadNameChar, EntryBadNameChar},
    {"allowed_punctuation", [](Entry& e) { SetName(e, "!#$%&'()-@^"); }, 0, 0},
    {"more_punctuation_digits", [](Entry& e) { SetName(e, "_`{}~019AZ9"); }, 0, 0},
    // The first name finding ends the character step; embedded spaces are a
    // step of their own.
    {"lower_case_before_bad_byte", [](Entry& e) { SetName(e, "ab*DEFGHTXT"); }, EntryLowerCase, EntryLowerCase},
    {"bad_byte_before_lower_case", [](Entry& e) { SetName(e, "A*bDEFGHTXT"); }, EntryBadNameChar, EntryBadNameChar},
    {"lower_case_and_space_inside", [](Entry& e) { SetName(e, "a B     TXT"); },
     EntryLowerCase | EntryBadNameChar, EntryLowerCase | EntryBadNameChar},
    // Dot entries are caught by their names.
    {"dot_entry",
     [](Entry& e) {
         // The dot is itself a refused name byte, so no separate rule for dot entries is needed to
         // get EntryBadNameChar.
         SetName(e, ".          ");
         e[kDeAttr] = kAttrDirectory;
         // The sound entry has a size, and a directory with a size would add EntrySizeOnLabelOrDir
         // to the expected word.
         Put32(e.data(), kDeSize, 0);
     },
     EntryBadNameChar, EntryBadNameChar},
    {"dot_dot_entry",
     [](Entry& e) {
         SetName(e, "..         ");
         e[kDeAttr] = kAttrDirectory;
         // Cluster 0 with size 0 raises no EntryNoFirstCluster, so the name remains the single
         // finding.
         Put16(e.data(), kDeStart, 0);
         Put32(e.data(), kDeSize, 0);
     },
     EntryBadNameChar, EntryBadNameChar},
    // Volume labels and directories.
    {"label_with_space_inside",
     [](Entry& e) {
         // In a plain file the space at byte 2 would count as embedded and give EntryBadNameChar,
         // as in space_inside_name; the volume attribute lifts that step.
         SetName(e, "MY DISK    ");
         e[kDeAttr] = kAttrVolume;
         Put16(e.data(), kDeStart, 0);
         Put32(e.data(), kDeSize, 0);
     },
     0, 0},
    {"label_with_size",
     [](Entry& e) {
         SetName(e, "MY DISK    ");
         // The archive bit beside the volume bit shows that the entry still counts as a label when
         // other attributes are set.
         e[kDeAttr] = kAttrVolume | kAttrArchive;
         Put16(e.data(), kDeStart, 0);
         // A file with size 10 and cluster 0 gives EntryNoFirstCluster; on a label the same pair
         // gives the size finding alone.
         Put32(e.data(), kDeSize, 10);
     },
     EntrySizeOnLabelOrDir, EntrySizeOnLabelOrDir},
    {"directory_with_size", [](Entry& e) { e[kDeAttr] = kAttrDirectory; Put32(e.data(), kDeSize, 10); },
     EntrySizeOnLabelOrDir, EntrySizeOnLabelOrDir},
    {"empty_directory_entry", [](Entry& e) { e[kDeAttr] = kAttrDirectory; Put32(e.data(), kDeSize, 0); }, 0, 0},
    // Long-name slots.
    {"long_name_slot_any_bytes",
     [](Entry& e) {
         // Fills the entry with bytes a normal entry would be refused for: byte 0 is 0x61, a
         // lower-case letter, and byte 1 is 0x86, above 0x7F. The fill has to come first, since it
         // also overwrites the attribute and the word that make the entry a slot.
         for (unsigned i = 0; i < kDirEntrySize; ++i) e[i] = static_cast<uint8_t>(0x61 + i * 37);
         e[kLfnAttr] = kAttrLongName;
         Put16(e.data(), kLfnStart, 0);
     },
     0, 0},
    {"attr_0f_with_cluster_checked",
     [](Entry& e) {
         // The sound entry's cluster word is left in place and isn't 0, so attribute 0Fh doesn't
         // make this a slot. The entry is then judged like any other: lower case in the name, and
         // a size beside the volume bit that 0Fh contains.
         SetName(e, "readme  TXT");
         e[kDeAttr] = kAttrLongName;
     },
     EntryLowerCase | EntrySizeOnLabelOrDir, EntryLowerCase | EntrySizeOnLabelOrDir},
    {"attr_1f_not_a_slot",
     [](Entry& e) {
         // 1Fh is 0Fh plus the directory bit. The slot test takes the attribute as a whole, so one
         // more bit is enough to have the entry checked.
         e[kDeAttr] = 0x1F;
         // With the word at 0, the attribute alone keeps this entry from passing as a slot.
         Put16(e.data(), kDeStart, 0);
     },
     EntrySizeOnLabelOrDir, EntrySizeOnLabelOrDir},
    // Dates.
    {"31_april", [](Entry& e) { Date(e, 1990, 4, 31); }, EntryDayPastMonthEnd, EntryDayPastMonthEnd},
    {"31_june", [](Entry& e) { Date(e, 1990, 6, 31); }, EntryDayPastMonthEnd, EntryDayPastMonthEnd},
    {"31_september", [](Entry& e) { Date(e, 1990, 9, 31); }, EntryDayPastMonthEnd, EntryDayPastMonthEnd},
    {"31_november", [](Entry& e) { Date(e, 1990, 11, 31); }, EntryDayPastMonthEnd, EntryDayPastMonthEnd},
    {"30_april", [](Entry& e) { Date(e, 1990, 4, 30); }, 0, 0},
    {"31_march", [](Entry& e) { Date(e, 1990, 3, 31); }, 0, 0},
    {"31_december_2000", [](Entry& e) { Date(e, 2000, 12, 31); }, 0, 0},
    {"29_february_1999", [](Entry& e) { Date(e, 1999, 2, 29); }, 0, 0},
    {"30_february", [](Entry& e) { Date(e, 1996, 2, 30); }, EntryDayPastMonthEnd, EntryDayPastMonthEnd},
    {"1_january_2001", [](Entry& e) { Date(e, 2001, 1, 1); }, 0, 0},
    {"last_year_2107_in_the_future", [](Entry& e) { Date(e, 2107, 3, 3); }, EntryDateInFuture, EntryDateInFuture},
    {"date_word_0", [](Entry& e) { Put16(e.data(), kDeDate, 0); }, EntryDayZero | EntryMonthZero,
     EntryDayZero | EntryMonthZero},
    {"month_0_ends_date_checks", [](Entry& e) { Date(e, 2010, 0, 31); }, EntryMonthZero, EntryMonthZero},
    {"day_0", [](Entry& e) { Date(e, 1990, 5, 0); }, EntryDayZero, EntryDayZero},
    {"month_13", [](Entry& e) { Date(e, 1990, 13, 1); }, EntryMonthTooLarge, EntryMonthTooLarge},
    {"month_15_day_31", [](Entry& e) { Date(e, 2005, 15, 31); }, EntryMonthTooLarge, EntryMonthTooLarge},
    // Times.
    {"23_59_58", [](Entry& e) { Put16(e.data(), kDeTime, PackDirTime(23, 59, 58)); }, 0, 0},
    {"midnight", [](Entry& e) { Put16(e.data(), kDeTime, 0); }, 0, 0},
    {"two_seconds_31", [](Entry& e) { Put16(e.data(), kDeTime, PackDirTime(10, 0, 62)); }, EntrySecondsTooLarge,
     EntrySecondsTooLarge},
    {"minute_60", [](Entry& e) { Put16(e.data(), kDeTime, PackDirTime(10, 60, 0)); }, EntryMinutesTooLarge,
     EntryMinutesTooLarge},
    {"hour_24", [](Entry& e) { Put16(e.data(), kDeTime, PackDirTime(24, 0, 0)); }, EntryHoursTooLarge,
     EntryHoursTooLarge},
    {"time_word_ffff", [](Entry& e) { Put16(e.data(), kDeTime, 0xFFFF); },
     EntrySecondsTooLarge | EntryMinutesTooLarge | EntryHoursTooLarge,
     EntrySecondsTooLarge | EntryMinutesTooLarge | EntryHoursTooLarge},
    // First cluster against size.
    {"size_10_cluster_0", [](Entry& e) { Put16(e.data(), kDeStart, 0); Put32(e.data(), kDeSize, 10); },
     EntryNoFirstCluster, EntryNoFirstCluster},
    {"size_10_cluster_1", [](Entry& e) { Put16(e.data(), kDeStart, 1); Put32(e.data(), kDeSize, 10); },
     EntryNoFirstCluster, EntryNoFirstCluster},
    {"empty_file_cluster_0", [](Entry& e) { Put16(e.data(), kDeStart, 0); Put32(e.data(), kDeSize, 0); }, 0, 0},
    {"cluster_2", [](Entry& e) { Put16(e.data(), kDeStart, 2); }, 0, 0},
    {"cluster_ffff_word", [](Entry& e) { Put16(e.data(), kDeStart, 0xFFFF); }, 0, 0},
    // The families differ in the high word only.
    {"high_word_8000", [](Entry& e) { Put16(e.data(), kDeStartHi, 0x8000); }, 0, EntryNoFirstCluster},
    {"high_word_ffff_low_ffff", [](Entry& e) { Put16(e.data(), kDeStartHi, 0xFFFF); Put16(e.data(), kDeStart, 0xFFFF); },
     0, EntryNoFirstCluster},
    {"high_word_1_low_0", [](Entry& e) { Put16(e.data(), kDeStartHi, 1); Put16(e.data(), kDeStart, 0); },
     EntryNoFirstCluster, 0},
    {"high_word_7fff", [](Entry& e) { Put16(e.data(), kDeStartHi, 0x7FFF); }, 0, 0},
    // Size bounds.
    {"size_2g", [](Entry& e) { Put32(e.data(), kDeSize, 0x80000000u); }, EntrySizeTooLarge, EntrySizeTooLarge},
    {"size_2g_less_1", [](Entry& e) { Put32(e.data(), kDeSize, 0x7FFFFFFFu); }, 0, 0},
    {"size_ffffffff_cluster_0", [](Entry& e) { Put16(e.data(), kDeStart, 0); Put32(e.data(), kDeSize, 0xFFFFFFFFu); },
     EntryNoFirstCluster | EntrySizeTooLarge, EntryNoFirstCluster | EntrySizeTooLarge},
    {"label_size_2g_cluster_0",
     [](Entry& e) {
         e[kDeAttr] = kAttrVolume;
         // Cluster 0 is no finding on a label, but the upper size bound still applies, so two
         // findings are expected here and not three.
         Put16(e.data(), kDeStart, 0);
         Put32(e.data(), kDeSize, 0x80000000u);
     },
     EntrySizeOnLabelOrDir | EntrySizeTooLarge, EntrySizeOnLabelOrDir | EntrySizeTooLarge},
};

class EntryRule : public testing::TestWithParam<RuleCase> {};

TEST_P(EntryRule, GivesItsFindingsOnBothFamilies) {
    const RuleCase& c = GetParam();
    Entry e = SoundFile();
    // Both checks read the same changed entry through a const reference, so any difference between
    // the two words comes from the family's rules.
    c.change(e);
    EXPECT_EQ(Check16(e), c.expect16);
    EXPECT_EQ(Check32(e), c.expect32);
}

// The generator names each test after its case, so one rule can be run by a filter on its name.
INSTANTIATE_TEST_SUITE_P(Rules, EntryRule, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

// Every listed byte is refused in every name and extension position, and
// every other byte below 0x80 but the space and lower case is accepted.
TEST(EntryNameChars, ListedBytesRefusedEverywhereOthersAccepted) {
    // Indexed by byte value, so the sweep below can look up each byte's expected result; 256
    // places cover every uint8_t.
    bool listed[256] = {};
    for (uint8_t b : InvalidNameChars) {
        // The end mark closes the list for the search and isn't a refused byte, so it must not be
        // entered in the table.
        if (b != kNameCharsEnd) listed[b] = true;
    }
    // 05h has to stay off the list because it may stand as the first byte of a name in place of
    // E5h.
    EXPECT_FALSE(listed[0x05]);
    // A space is legal as padding, so it is judged by its position in a separate step and not by
    // this list.
    EXPECT_FALSE(listed[' ']);
    EXPECT_TRUE(listed['.']);
    EXPECT_TRUE(listed[0x7F]);
    for (unsigned b = 0; b < 0x80; ++b) {
        // These 27 bytes have rules of their own: a space depends on what follows it, and lower
        // case gives EntryLowerCase. The other 101 values are each tried in 11 positions.
        if (b == ' ' || (b >= 'a' && b <= 'z')) continue;
        for (unsigned pos = 0; pos < 11; ++pos) {
            // A fresh entry for each position, so the byte put in at the last one can't affect
            // this result.
            Entry e = SoundFile();
            SetName(e, "ABCDEFGHIJK");  // no padding, so no embedded space
            e[pos] = static_cast<uint8_t>(b);
            uint32_t want = listed[b] ? EntryBadNameChar : 0;
            EXPECT_EQ(Check16(e), want) << "byte " << b << " at " << pos;
            EXPECT_EQ(Check32(e), want) << "byte " << b << " at " << pos;
        }
    }
}

// The end byte shortens the list for the name part only: with '.' as the
// end, a dot passes in the name and is still refused in the extension.
TEST(EntryNameChars, EndByteShortensTheNameSearchOnly) {
    Entry name = SoundFile();
    SetName(name, "READ.ME TXT");
    // The name search ends at the dot in the list, so the dot itself is no longer looked for and
    // the entry has no findings.
    EXPECT_EQ(Check16(name, '.'), 0u);
    EXPECT_EQ(Check32(name, '.'), 0u);
    Entry ext = SoundFile();
    // The dot is at byte 9, inside the extension, where the whole list still applies.
    SetName(ext, "README  T.X");
    EXPECT_EQ(Check16(ext, '.'), EntryBadNameChar);
    EXPECT_EQ(Check32(ext, '.'), EntryBadNameChar);
    Entry star = SoundFile();
    SetName(star, "READ*ME TXT");
    // The star is still refused with the shortened list, so it must stand ahead of the dot there.
    // Moving it behind the dot would break this.
    EXPECT_EQ(Check16(star, '.'), EntryBadNameChar);
}

// The check adds to the word it is given and never clears it.
TEST(EntryCheck, AddsToTheCallersWord) {
    Entry e = SoundFile();
    SetName(e, "readme  TXT");
    // Neither bit comes from this entry, whose time is sound, so both can survive only if the
    // check ORs its findings into the word.
    uint32_t f = 0x80000000u | EntryHoursTooLarge;
    CheckDirEntry16(e.data(), f, kNameCharsEnd);
    EXPECT_EQ(f, 0x80000000u | EntryHoursTooLarge | EntryLowerCase);
    // Reset, so that EntryLowerCase below has to come from the 32-bit check and isn't left over
    // from the 16-bit one.
    f = 0x80000000u;
    CheckDirEntry32(e.data(), f, kNameCharsEnd);
    EXPECT_EQ(f, 0x80000000u | EntryLowerCase);
}

TEST(LongNameSlot, OnlyAttribute0fWithWord26Zero) {
    struct {
        uint8_t first;
        uint8_t attr;
        // The place of the low cluster word. The row with 0x100 has a zero low byte, so a test
        // that looked at one byte only would wrongly accept it.
        uint16_t word26;
        // The place of the high cluster word, which must not matter: the second row sets it to
        // FFFFh and is still a slot.
        uint16_t high;
        bool slot;
    } cases[] = {
        {0x41, 0x0F, 0, 0, true},      {0x41, 0x0F, 0, 0xFFFF, true}, {0x41, 0x0F, 1, 0, false},
        {0x41, 0x0F, 0x100, 0, false}, {0x41, 0x1F, 0, 0, false},     {0x41, 0x08, 0, 0, false},
        {0x41, 0x3F, 0, 0, false},     {0x41, 0x00, 0, 0, false},
        // A first byte of 0 ends the directory, whatever the attribute says.
        {0x00, 0x0F, 0, 0, false},
    };
    for (const auto& c : cases) {
        // All other bytes are zero, so the answer depends on the four fields set below.
        Entry e{};
        e[kDeName] = c.first;
        e[kDeAttr] = c.attr;
        Put16(e.data(), kDeStart, c.word26);
        Put16(e.data(), kDeStartHi, c.high);
        // Without the casts the uint8_t fields would be printed as characters.
        EXPECT_EQ(IsLongNameSlot(e.data()), c.slot)
            << "first " << int(c.first) << " attr " << int(c.attr) << " word " << c.word26;
    }
}

// The full 8 and 3 characters, as in AUTOEXEC.BAT, make 12 with the dot and need 13 bytes with the
// terminator. The dot appears only if the extension has something in it, even when the name part
// is blank.
TEST(FormatEntryName, JoinsNameAndExtensionByADot) {
    struct {
        const char* name11;
        const char* want;
    } cases[] = {
        {"AUTOEXECBAT", "AUTOEXEC.BAT"},
        {"COMMAND COM", "COMMAND.COM"},
        {"MYDIR      ", "MYDIR"},
        {"A       B  ", "A.B"},
        {"README  TX ", "README.TX"},
        {"READ ME TXT", "READ.TXT"},   // the name ends at its first space
        {"README   TX", "README"},     // so does the extension
        {"        TXT", ".TXT"},
        {"           ", ""},
    };
    for (const auto& c : cases) {
        Entry e = SoundFile();
        SetName(e, c.name11);
        // One byte more than the formatter may use, kept as a guard to show an overrun.
        char out[kEntryNameBufferSize + 1];
        // Filling with a non-zero byte makes any place the formatter leaves unwritten show up as
        // 'X' instead of passing for a zero.
        std::memset(out, 'X', sizeof out);
        FormatEntryName(e.data(), out);
        EXPECT_STREQ(out, c.want) << c.name11;
        // The rest of the buffer must be zero, not just the terminator. For "A.B" that means every
        // byte from index 3 up to the guard.
        for (unsigned i = std::strlen(c.want); i < kEntryNameBufferSize; ++i) {
            EXPECT_EQ(out[i], 0) << c.name11 << " byte " << i;
        }
        EXPECT_EQ(out[kEntryNameBufferSize], 'X') << "wrote past the buffer";
    }
}

}  // namespace
