// The report as one JSON object: the same records as the text, with the
// status words as numbers and the findings as lists of words.
#include <cstdio>
#include <sstream>

#include "fat/fat_findings.h"
#include "report/report_output.h"

namespace {

// The length of the UTF-8 sequence at `at` (1 to 4), or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t at) {
    // Plain char may be signed, and a byte such as C3h would then be negative and fail every range
    // test below.
    const unsigned char c = static_cast<unsigned char>(s[at]);
    // The lead byte alone tells the length: C3h gives 2, E2h gives 3, F0h gives 4. Continuation
    // bytes (80h to BFh) cannot start a character and give 0, as do C0h and C1h, which UTF-8 never
    // uses. ASCII bytes give 0 too, so Quote asks only about bytes from 80h up.
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // Must come before the loop: a character cut off at the end of the string would otherwise be
    // read past its last byte.
    if (n == 0 || at + n > s.size()) return 0;
    // Following bytes must have the form 10xxxxxx. C3h A9h passes with length 2; C3h 41h fails,
    // and Quote then escapes the C3h alone and goes on with the 41h as a letter.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// A JSON string: names are UTF-8 and pass as they are; a byte that is no
// part of a UTF-8 character is written as the code point of its value.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The backslashes of paths are doubled here, and so is the one in a \xNN that a name
        // already contains; a JSON reader gets the text back just as the report holds it.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x80 && Utf8Length(s, i) > 0) {
            const size_t n = Utf8Length(s, i);
            out += s.substr(i, n);
            // The loop's own increment takes the last step, so a 3-byte character moves i by 2
            // here and by 1 there.
            i += n - 1;
        } else if (c < 0x20 || c >= 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", unsigned(c));
            out += u;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Writes the brackets and the commas between items, none after the last; an empty list gives [].
// The callback must write exactly one complete JSON value per item to the same stream.
template <typename T, typename F>
void List(std::ostringstream& out, const std::vector<T>& items, F each) {
    out << "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out << ",";
        each(items[i]);
    }
    out << "]";
}

void Strings(std::ostringstream& out, const std::vector<std::string>& items) {
    List(out, items, [&](const std::string& s) { out << Quote(s); });
}

// The status goes out as the undivided number next to its words, so a program can test bits while
// a person reads the findings.
void Word(std::ostringstream& out, const ReportWord& w) {
    out << "{\"status\":" << w.status << ",\"verdict\":" << Quote(w.verdict) << ",\"findings\":";
    Strings(out, w.findings);
    out << "}";
}

// Serves both FAT copies, so each test accepts the bit of either one; which copy is meant is told
// by the key, fat1 or fat2, under which the caller puts the result. Other bits are ignored, and a
// file may have several kinds at once.
std::vector<std::string> ChainKinds(uint32_t f) {
    std::vector<std::string> kinds;
    if (f & (PrimaryCrossLink | SecondaryCrossLink)) kinds.push_back("cross-link");
    if (f & (PrimaryChainShort | SecondaryChainShort)) kinds.push_back("chain short");
    if (f & (PrimaryChainLong | SecondaryChainLong)) kinds.push_back("chain long");
    return kinds;
}

// The object is written in pieces: a piece often ends with a key and its colon, and the next call
// must supply the value. Moving or removing one of these calls without its key breaks the JSON.
void Drive(std::ostringstream& out, const ReportDrive& d) {
    // The first character is enough for the letter, so "C:" is given as "C"; a drive without a
    // letter has null.
    out << "{\"letter\":" << (d.lettered ? Quote(d.letter.substr(0, 1)) : "null") << ",\"disk\":" << d.biosDrive
        << ",\"partitionTable\":" << (d.noTable ? "false" : "true")
        << ",\"partitionCylinder\":" << d.partitionCylinder << ",\"entry\":" << d.entry << ",\"systemId\":" << d.systemId
        << ",\"firstSector\":" << d.firstSector << ",\"sectorCount\":" << d.sectorCount
        << ",\"fileSystemType\":" << d.fileSystemType << ",\"fileSystem\":" << Quote(d.fileSystem)
        << ",\"partition\":";
    Word(out, d.partition);
    out << ",\"boot\":";
    Word(out, d.boot);
    out << ",\"fat\":";
    Word(out, d.fat);
    // Null keeps a sector that was not checked apart from one that was checked and holds zeros.
    out << ",\"fsInfo\":";
    if (d.fsInfo.checked)
        out << "{\"freeCount\":" << d.fsInfo.freeCount << ",\"nextFree\":" << d.fsInfo.nextFree
            << ",\"counted\":" << d.fsInfo.counted << ",\"firstFree\":" << d.fsInfo.firstFree
            << ",\"wrong\":" << (d.fsInfo.wrong ? "true" : "false") << "}";
    else
        out << "null";
    out << ",\"fatExamined\":" << (d.fatExamined ? "true" : "false") << ",\"files\":";
    List(out, d.files, [&](const ReportFile& f) {
        out << "{\"path\":" << Quote(f.path) << ",\"longPath\":" << (f.longPath.empty() ? "null" : Quote(f.longPath))
            << ",\"firstCluster\":" << f.firstCluster << ",\"size\":" << f.size
            << ",\"fat1\":";
        Strings(out, ChainKinds(f.findings[0]));
        out << ",\"fat2\":";
        Strings(out, ChainKinds(f.findings[1]));
        out << "}";
    });
    out << ",\"tree\":{\"lostChains\":";
    List(out, d.tree.lostChains, [&](const ReportLostChain& c) {
        out << "{\"firstCluster\":" << c.firstCluster << ",\"length\":" << c.length
            << ",\"copiesAgree\":" << (c.copiesAgree ? "true" : "false") << "}";
    });
    // Writes two members per kind, the list and, under the key with NotListed added, how many were
    // found beyond it. Both begin with a comma, so another member must already stand in the tree
    // object.
    const auto places = [&](const char* key, const std::vector<ReportLostPlace>& list, uint32_t count) {
        out << ",\"" << key << "\":";
        List(out, list, [&](const ReportLostPlace& p) {
            out << "{\"path\":" << Quote(p.path) << ",\"longName\":" << (p.longName.empty() ? "null" : Quote(p.longName))
                << ",\"firstCluster\":" << p.firstCluster << ",\"length\":" << p.length << ",\"files\":" << p.files
                << ",\"folders\":" << p.folders << ",\"size\":" << p.size << ",\"named\":" << (p.named ? "true" : "false")
                << ",\"joined\":" << (p.joined ? "true" : "false") << "}";
        });
        // The values are unsigned, so a count below the list's length would wrap to a huge number;
        // it gives 0 instead. A count of 120 with 50 listed gives 70.
        out << ",\"" << key << "NotListed\":" << (count > list.size() ? count - list.size() : 0);
    };
    places("lostFolders", d.tree.lostFolders, d.tree.lostFolderCount);
    places("folderParts", d.tree.folderParts, d.tree.folderPartCount);
    places("deletedFiles", d.tree.deletedFiles, d.tree.deletedFileCount);
    // Tells only whether chains were left unexamined, not how many there were.
    out << ",\"atLeast\":" << (d.tree.chainsNotExamined > 0 ? "true" : "false");
    out << ",\"lostChainsNotListed\":" << d.tree.lostChainsNotListed << ",\"lostClusters\":" << d.tree.lostClusters
        << ",\"hiddenEntries\":" << d.tree.hiddenEntries << ",\"folderFaults\":" << d.tree.folderFaults
        << ",\"nameFaults\":" << d.tree.nameFaults;
    const auto faultPaths = [&](const char* key, const std::vector<ReportTreeFault>& list, uint32_t count) {
        out << ",\"" << key << "\":";
        List(out, list, [&](const ReportTreeFault& f) { out << Quote(f.path); });
        out << ",\"" << key << "NotListed\":" << (count > list.size() ? count - list.size() : 0);
    };
    // The remainder is reckoned from the faults noted, not from the folderFaults and nameFaults
    // totals written above, so the paths and NotListed together need not add up to those totals.
    faultPaths("folderFaultPaths", d.tree.folderFaultPaths, d.tree.folderFaultsNoted);
    faultPaths("nameFaultPaths", d.tree.nameFaultPaths, d.tree.nameFaultsNoted);
    out << "}";
    out << ",\"filesNotListed\":" << d.filesNotListed << ",\"needsRepair\":" << (d.needsRepair ? "true" : "false")
        << ",\"selected\":" << (d.selected ? "true" : "false") << ",\"repairs\":";
    Strings(out, d.repairs);
    out << ",\"writes\":";
    // The key "sector" carries the linear number (lba), while the record's own sector field, which
    // goes with cylinder and head, is written as "sectorOfTrack".
    List(out, d.writes, [&](const ReportWrite& w) {
        out << "{\"step\":" << w.step << ",\"what\":" << Quote(w.what) << ",\"sector\":" << w.lba
            << ",\"count\":" << w.count << ",\"cylinder\":" << w.cylinder << ",\"head\":" << w.head
            << ",\"sectorOfTrack\":" << w.sector << "}";
    });
    out << "}";
}

}  // namespace

// Builds the whole object in memory and ends it with a newline; ReportMain prints it after
// shutdown.
std::string ReportJson(const Report& report) {
    std::ostringstream out;
    out << "{\"disks\":";
    List(out, report.disks, [&](const ReportDisk& d) {
        out << "{\"bios\":" << d.biosDrive << ",\"image\":" << Quote(d.image) << ",\"cylinders\":" << d.cylinders
            << ",\"heads\":" << d.heads << ",\"sectorsPerTrack\":" << d.sectorsPerTrack << ",\"sectors\":" << d.sectors
            << ",\"findings\":";
        Strings(out, d.findings);
        out << "}";
    });
    out << ",\"drives\":";
    List(out, report.drives, [&](const ReportDrive& d) { Drive(out, d); });
    out << ",\"questions\":";
    List(out, report.questions, [&](const ReportQuestion& q) {
        out << "{\"message\":" << q.number << ",\"text\":" << Quote(q.text) << ",\"answer\":" << Quote(q.answer)
            << "}";
    });
    out << ",\"notices\":";
    List(out, report.notices,
         [&](const ReportNotice& n) { out << "{\"message\":" << n.number << ",\"text\":" << Quote(n.text) << "}"; });
    // A two-character selection such as "C:" is cut to its letter, matching the drives' "letter";
    // text of another length stays whole, and an empty one becomes null. The status is the same
    // number ReportMain returns.
    out << ",\"selected\":" << (report.selected.empty() ? "null" : Quote(report.selected.substr(0, report.selected.size() == 2 ? 1 : std::string::npos)))
        << ",\"problem\":" << (report.problem.empty() ? "null" : Quote(report.problem))
        << ",\"status\":" << report.status << "}\n";
    return out.str();
}
