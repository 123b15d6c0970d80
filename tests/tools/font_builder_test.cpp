// The font builder as the build runs it: a sound glyph source gives the
// table, a malformed one is refused with the line of its fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/disk_oracle.h"

namespace {

// Runs the make-font program as a separate process on small glyph sources and judges it by exit
// status, output text and the table file. Build writes a source and starts the program, and
// Replace derives each faulty source from the sound one, so a case differs from it in one place.
const std::string kMakeFont = std::string(TOV_BINARY_DIR) + "/tools/make-font";

// Two codes, 3 x 2 cells; each case below spoils one line of it.
const char* const kSound =
    "# a small font\n"  // 1
    "cell 3 x 2\n"      // 2
    "baseline 2\n"      // 3
    "codes 65 to 66\n"  // 4
    "\n"                // 5
    "== 65 A\n"         // 6
    "#.#\n"             // 7
    ".#.\n"             // 8
    "\n"                // 9
    "== 66 B\n"         // 10
    "##.\n"             // 11
    "..#\n";            // 12

// Changes the first match only. `from` must occur in the text: otherwise find gives npos and
// replace throws std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

oracle::CommandResult Build(const oracle::TempDir& dir, const std::string& source, const std::string& table) {
    const std::string path = dir.File("font.txt");
    // The unnamed stream closes at the end of this statement, so the source is fully written
    // before the program reads it.
    std::ofstream(path, std::ios::binary) << source;
    return oracle::Run(dir, kMakeFont + " " + oracle::Quote(path) + " " + oracle::Quote(table));
}

TEST(MakeFont, BuildsTheTableOfASoundSource) {
    oracle::TempDir dir;
    const std::string table = dir.File("font.cpp");
    oracle::CommandResult r = Build(dir, kSound, table);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = oracle::ReadText(table);
    // Six leading bytes and three per code make 12. Pixel rows fill each byte from the top bit:
    // "#.#" is 1010 0000 = 0xa0, and "..#" is 0x20.
    EXPECT_NE(text.find("kStandardFont[12] = {\n    0x01, 0x02, 0x02, 0x03, 0x41, 0x42,\n"
                        "    0x03, 0xa0, 0x40,  // 65\n    0x03, 0xc0, 0x20,  // 66\n};"),
              std::string::npos)
        << text;
}

TEST(MakeFont, RefusesAMalformedSourceNamingTheLine) {
    // Expected numbers count lines of the altered source: without its "codes" line, "== 65 A"
    // moves up from 6 to 5. A missing row is reported at its glyph's header, and a missing glyph
    // without a number.
    struct Case {
        std::string source;
        const char* says;  // the line and the fault
    } cases[] = {
        {Replace(kSound, "#.#\n", "#,#\n"), "font.txt:7: column 2 is ','"},
        {Replace(kSound, "#.#\n", "#.#.\n"), "font.txt:7: a row is 3 pixels wide, this one 4"},
        {Replace(kSound, ".#.\n", ""), "font.txt:6: code 65 has 1 of the cell's 2 rows"},
        {Replace(kSound, ".#.\n", ".#.\n...\n"), "font.txt:9: code 65 has more than 2 rows"},
        {Replace(kSound, "== 66 B", "== 65 B"), "font.txt:10: code 65 given twice (first on line 6)"},
        {Replace(kSound, "== 66 B", "== 67 B"), "font.txt:10: code 67 lies outside the codes 65 to 66"},
        {Replace(kSound, "== 65 A", "== 66 A"), "font.txt:6: code 66 out of order: 65 comes next"},
        {Replace(kSound, "\n== 66 B\n##.\n..#\n", ""), "font.txt: code 66 has no glyph"},
        {Replace(kSound, "baseline 2", "baseline 3"), "font.txt:6: the baseline lies below the cell"},
        {Replace(kSound, "cell 3 x 2", "cell 9 x 2"), "font.txt:2: a cell is 1 to 8 pixels wide"},
        {Replace(kSound, "codes 65 to 66\n", ""), "font.txt:5: the cell, the baseline and the codes must come"},
        {Replace(kSound, "\n== 66 B", "\n#.#\n\n== 66 B"), "font.txt:10: a row outside a glyph"},
    };
    oracle::TempDir dir;
    const std::string table = dir.File("font.cpp");
    for (const Case& c : cases) {
        oracle::CommandResult r = Build(dir, c.source, table);
        // Exactly 1 tells a refusal from a timeout (124) or a program the shell cannot find (127).
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.says << "\n" << r.output;
        // Every case names the same table path, so a file left by any refused source would show
        // here.
        EXPECT_FALSE(std::filesystem::exists(table)) << c.says;
    }
}

}  // namespace
