// Builds the message base BRAMBLE.IDX and BRAMBLE.DAT from data/messages.txt
// and refuses a text that the program could not show as intended: wrong
// placeholders for its number, too many or too long lines, an empty line
// inside it, or a question whose "Yes" is not inside its yes spot or whose
// answer line does not show "No" before it.
//
// Usage: make_message_base MESSAGES.TXT OUTPUT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "messages/catalogue.h"
#include "messages/message_base.h"
#include "messages/message_layout.h"
#include "messages/placeholders.h"

namespace {

// One text as read from the source. lines and lineNumbers run in parallel, so a change to one must
// be made to the other.
struct Entry {
    int number = -1;
    std::string kind;
    // Line of the "==" header, used for problems that concern the text as a whole.
    int headerLine = 0;
    std::vector<std::string> lines;
    std::vector<int> lineNumbers;
};

// Prints each problem at once and counts it, so that one run can report many; callers test count
// to decide whether to go on.
struct Problems {
    std::string file;
    int count = 0;
    void Add(int line, const std::string& what) {
        std::cerr << file << ":" << line << ": " << what << "\n";
        ++count;
    }
};

// Puts a newline between lines but none after the last, so the stored length has no trailing
// newline.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// The widest text an argument of this kind can print.
std::string WidestValue(const MessageRow& row, int index) {
    switch (row.args[index]) {
    case ArgKind::Char: return "W";
    case ArgKind::Int16: return "-32768";
    case ArgKind::UInt16: return "65535";
    case ArgKind::Int32: return "-2147483648";
    case ArgKind::String: return row.widest[index] ? row.widest[index] : "";
    case ArgKind::Double: return "-32768.00";
    case ArgKind::None: break;
    }
    return "";
}

// Checks one text against its catalogue row in stages: the characters and placeholders, then the
// width after expansion, then the place of "Yes". The number must already be in range, because it
// indexes the catalogue directly.
void CheckEntry(const Entry& e, Problems& problems) {
    const MessageRow& row = kMessageCatalogue[e.number];
    const std::string where = "message " + std::to_string(e.number) + ": ";
    if (e.kind != KindName(row.kind))
        problems.Add(e.headerLine, where + "kind is " + e.kind + ", the catalogue says " + KindName(row.kind));
    if (e.lines.empty()) {
        problems.Add(e.headerLine, where + "has no text");
        return;
    }
    if (static_cast<int>(e.lines.size()) > kMsgMaxLines)
        problems.Add(e.headerLine, where + "has " + std::to_string(e.lines.size()) + " lines, at most " +
                                       std::to_string(kMsgMaxLines) + " fit");
    for (size_t i = 0; i < e.lines.size(); ++i) {
        const std::string& l = e.lines[i];
        if (l.empty()) problems.Add(e.lineNumbers[i], where + "an empty line would end the text here");
        if (!l.empty() && l.back() == ' ') problems.Add(e.lineNumbers[i], where + "trailing space");
        // Printable ASCII is 32 to 126, so a tab or an accented letter in UTF-8 is refused. The
        // break keeps it to one report a line.
        for (char c : l)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
                problems.Add(e.lineNumbers[i], where + "a character the font does not have");
                break;
            }
    }

    // Placeholders: number, order and width as the catalogue row says.
    const std::string text = Join(e.lines);
    PlaceholderScan scan = ScanPlaceholders(text);
    if (scan.finalPercent || !scan.dropped.empty())
        problems.Add(e.headerLine, where + "a % that is no placeholder (it would print nothing)");
    // Kinds are compared one by one only when the counts agree, since the loop indexes the row's
    // arguments by placeholder.
    if (scan.list.size() != row.argCount) {
        problems.Add(e.headerLine, where + "has " + std::to_string(scan.list.size()) +
                                       " placeholders, the catalogue gives " + std::to_string(row.argCount) +
                                       " arguments");
    } else {
        for (size_t i = 0; i < scan.list.size(); ++i) {
            const Placeholder& p = scan.list[i];
            if (p.kind != row.args[i])
                problems.Add(e.headerLine, where + "placeholder " + std::to_string(i + 1) + " takes " +
                                               ArgKindName(p.kind) + ", the catalogue passes " +
                                               ArgKindName(row.args[i]));
        }
    }
    // The steps below pair placeholders with arguments and use lineNumbers for shown lines, so
    // they run only on an entry without problems so far. The count is this entry's own, as main
    // passes a new Problems for each.
    if (problems.count) return;

    // Lines after expansion with the widest values the callers pass.
    std::vector<MsgArg> wide;
    std::vector<std::string> wideText;
    wideText.reserve(row.argCount);
    for (int i = 0; i < row.argCount; ++i) wideText.push_back(WidestValue(row, i));
    // A separate loop: all strings are in place before a pointer into one is taken, so growth of
    // wideText cannot invalidate it. wideText must also live until the expansion is done.
    for (int i = 0; i < row.argCount; ++i) wide.push_back(ArgStr(wideText[i].c_str()));
    // Expand with every placeholder taking a string of its widest print.
    std::string pattern;
    // Numbers become strings too, so their widest print can be passed as text: "Pay %ld now" turns
    // into "Pay %s now". An 'l' takes one more letter with it, hence the skip of 2 instead of 1.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            char letter = text[i + 1];
            pattern += "%s";
            i += (letter == 'l' && i + 2 < text.size()) ? 2 : 1;
        } else {
            pattern += text[i];
        }
    }
    // Allows 100 characters for each argument, 100 spare and the terminator: a pattern of 40 with
    // two arguments gets 341 bytes.
    std::vector<char> out(pattern.size() + 100 * (row.argCount + 1) + 1);
    ExpandText(pattern.c_str(), wide, out.data(), out.size(), nullptr);
    std::string expanded(out.data());
    std::vector<std::string_view> shown = ShownLines(expanded);
    for (size_t i = 0; i < shown.size(); ++i)
        if (static_cast<int>(shown[i].size()) > kMsgMaxLineChars)
            problems.Add(e.lineNumbers[i], where + "line is " + std::to_string(shown[i].size()) +
                                               " characters wide with its widest arguments, at most " +
                                               std::to_string(kMsgMaxLineChars) + " fit");

    if (!row.hasSpot) return;
    // The question's "Yes": the first whole word, on a line without
    // placeholders, must lie inside the spot.
    for (size_t i = 0; i < e.lines.size(); ++i) {
        // A negative column means the word is not on this line, and the search goes on.
        int col = WordColumn(e.lines[i], "Yes");
        if (col < 0) continue;
        // Every question shows its answers in one order: the safe No (the
        // answer of Enter and Esc) first, then Yes.
        const int no = WordColumn(e.lines[i], "No");
        if (no < 0 || no > col)
            problems.Add(e.lineNumbers[i], where + "the answer line shows \"No\" before \"Yes\"");
        // A value of varying length would move "Yes" sideways, so no fixed spot could be checked
        // against it.
        if (e.lines[i].find('%') != std::string::npos) {
            problems.Add(e.lineNumbers[i], where + "the answer line must not hold a placeholder");
            return;
        }
        // Laid out from the expanded text, so the box has the size it takes with the widest
        // arguments.
        MessageBoxLayout box = LayoutMessageBox(expanded);
        const YesSpot& s = row.spot;
        int x = LineStartX(box, static_cast<int>(e.lines[i].size()), false) + col * kMsgAdvance;
        // Last pixel column of the three letters, inclusive. With an advance of 8, "Yes" at column
        // 5 runs from 40 to 63 pixels after the line's start.
        int xEnd = x + 3 * kMsgAdvance - 1;
        int base = LineBaseline(box, static_cast<int>(i));
        int top = base - kMsgGlyphAbove, bottom = base - 1;  // the glyph body
        // Shared rows, both ends included; zero or less when the two do not meet. A body at rows
        // 100 to 109 and a spot at 102 to 115 share 109 - 102 + 1 = 8.
        int overlap = std::min(bottom, int(s.y2)) - std::max(top, int(s.y1)) + 1;
        int spotRows = s.y2 - s.y1 + 1;
        // One row may be missing from the smaller of the two heights. For a body of 10 rows and a
        // spot of 14, 9 are needed, so an overlap of 8 is refused. Sideways there is no such
        // tolerance.
        int needed = std::min(spotRows, kMsgGlyphAbove) - 1;
        if (x < s.x1 || xEnd > s.x2 || overlap < needed) {
            std::ostringstream why;
            why << where << "\"Yes\" is drawn at (" << x << ", " << top << ")-(" << xEnd << ", " << bottom
                << "), its spot is (" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", " << s.y2 << ")";
            problems.Add(e.lineNumbers[i], why.str());
        }
        // Only the first line with "Yes" is judged; reaching the end of the loop means no line had
        // one.
        return;
    }
    problems.Add(e.headerLine, where + "a question must show its yes answer as the word \"Yes\"");
}

// Returns false only when the file cannot be opened. Faults in its content go to problems and
// reading continues, so the caller must test count as well.
bool ReadEntries(const std::string& path, std::vector<Entry>& entries, Problems& problems) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "make_message_base: cannot open " << path << "\n";
        return false;
    }
    std::string line;
    int lineNo = 0;
    // Points into entries and is set again after each push_back, since growth of the vector may
    // move its elements.
    Entry* current = nullptr;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Applies inside an entry too, so a text line cannot begin with '#'.
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind("== ", 0) == 0) {
            std::istringstream header(line.substr(3));
            Entry e;
            e.headerLine = lineNo;
            // The range check here is what allows later code to index by number without testing it
            // again.
            if (!(header >> e.number >> e.kind) || e.number < 0 || e.number >= kMessageCount) {
                problems.Add(lineNo, "an entry header is \"== NUMBER KIND\" with a number from 0 to 95");
                // Without a current entry, the lines under a bad header are not added to the entry
                // before it; those with text are reported as well.
                current = nullptr;
                continue;
            }
            entries.push_back(e);
            current = &entries.back();
            continue;
        }
        if (!current) {
            if (!line.empty()) problems.Add(lineNo, "text outside an entry");
            continue;
        }
        // Blank lines are kept for now, because only the next header or the end of the file shows
        // whether they lie inside the text. CheckEntry reports the ones that do.
        current->lines.push_back(line);
        current->lineNumbers.push_back(lineNo);
    }
    // Blank lines before the next entry are not part of a text.
    for (Entry& e : entries)
        while (!e.lines.empty() && e.lines.back().empty()) {
            e.lines.pop_back();
            e.lineNumbers.pop_back();
        }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::cerr << "make_message_base: cannot create " << path << "\n";
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::cerr << "make_message_base: cannot write " << path << "\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_message_base MESSAGES.TXT OUTPUT_DIR\n";
        return 2;
    }
    Problems problems{argv[1]};
    std::vector<Entry> entries;
    if (!ReadEntries(argv[1], entries, problems)) return 1;

    // Pointers into entries, which must not grow from here on.
    std::vector<const Entry*> byNumber(kMessageCount, nullptr);
    for (const Entry& e : entries) {
        // The first entry of a number is kept and a later one only reported.
        if (byNumber[e.number]) {
            problems.Add(e.headerLine, "message " + std::to_string(e.number) + " is given twice");
            continue;
        }
        byNumber[e.number] = &e;
    }
    for (int n = 0; n < kMessageCount; ++n)
        if (!byNumber[n]) problems.Add(0, "message " + std::to_string(n) + " is missing");
    // A missing number would leave a null pointer for the loop below, so the run ends here.
    if (problems.count) return 1;
    for (const Entry* e : byNumber) {
        // A count of its own for each entry, so a fault in one text does not make CheckEntry cut
        // short the checks of the next.
        Problems one{problems.file};
        CheckEntry(*e, one);
        problems.count += one.count;
    }
    if (problems.count) {
        std::cerr << argv[1] << ": " << problems.count << " problem(s); no message base written\n";
        return 1;
    }

    // BRAMBLE.DAT: the texts back to back. BRAMBLE.IDX: number, length and
    // the offset in the message block (the even-rounded lengths before it).
    std::vector<uint8_t> dat;
    std::vector<uint8_t> idx(kMessageIndexSize);
    // Counts even-rounded lengths while dat holds the bare texts, so it runs ahead by one for each
    // odd length. If it ends at 1030 with 1020 bytes in dat, one KB is too small, and four zero
    // bytes bring dat to 1024 and the block to 2 KB.
    uint32_t offset = 0;
    for (int n = 0; n < kMessageCount; ++n) {
        std::string text = Join(byNumber[n]->lines);
        uint8_t* rec = idx.data() + n * kMessageIndexRecord;
        Put16(rec, kMiNumber, static_cast<uint16_t>(n));
        Put16(rec, kMiLength, static_cast<uint16_t>(text.size()));
        Put32(rec, kMiOffset, offset);
        dat.insert(dat.end(), text.begin(), text.end());
        // Rounds up to even: 13 and 14 both add 14. After a first text of 5 bytes, the second lies
        // at byte 5 of the file but has offset 6.
        offset += static_cast<uint32_t>((text.size() + 1) & ~size_t{1});
    }
    // The block is (size / 1024 + 1) KB; trailing bytes, which the loader
    // ignores, make room for the pad bytes of odd lengths when needed.
    while ((dat.size() / 1024 + 1) * 1024 < offset) dat.push_back(0);

    std::string dir = argv[2];
    // Nothing is written before all texts have passed. The index goes first, and if it fails the
    // data file is not attempted.
    if (!WriteFile(dir + "/BRAMBLE.IDX", idx) || !WriteFile(dir + "/BRAMBLE.DAT", dat)) return 1;
    return 0;
}
