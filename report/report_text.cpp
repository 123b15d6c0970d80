// The report as text: per disk, per drive its entry, file system, the three
// verdicts with one line per finding ("- "), what a repair would rebuild and
// write, then the questions START would ask and the notices it would show.
#include "report/report_output.h"

#include <cstdio>
#include <sstream>

#include "core/boot_sector_layout.h"
#include "fat/fat_findings.h"
#include "fat/lost_places.h"
#include "report/finding_names.h"

namespace {

// The mask keeps the value to one byte, so the text is two digits and the h (0x0C gives "0Ch") and
// fits the buffer with its closing zero.
std::string Hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02Xh", v & 0xFFu);
    return b;
}

// Zero-padded to eight digits, so the status words of different verdicts line up digit for digit;
// the cast gives %X the unsigned it expects.
std::string Hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", unsigned(v));
    return b;
}

std::string Bios(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFFu);
    return b;
}

// Each line of a message text indented, so it reads as one block.
void Indented(std::ostringstream& out, const std::string& text, const char* indent) {
    // Splitting by getline means a closing newline adds no empty indented line, a blank line
    // inside the text keeps its indent, and an empty text prints nothing.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out << indent << line << "\n";
}

// A verdict and its findings. The findings of a word that marks no damage
// (a boot sector another formatter wrote, as it wrote it) are notes, listed
// apart so that they do not read as damage.
void Word(std::ostringstream& out, const char* title, const ReportWord& w) {
    out << "  " << title << w.verdict << " (" << Hex8(w.status) << ")\n";
    // Either bit is enough: a word with a repair pending lists its findings as damage even when
    // the damaged bit is not set. The choice holds for the whole word, so one verdict does not mix
    // "- " and "* " lines.
    const bool damage = (w.status & (StatusDamaged | StatusRepairPending)) != 0;
    if (!damage && !w.findings.empty()) out << "    notes (not damage):\n";
    for (const std::string& f : w.findings) out << (damage ? "    - " : "      * ") << f << "\n";
}

// The FAT 1 and FAT 2 bits of a fault give the same words, so two copies can be compared by their
// text although their bits differ. Several faults are joined with ", "; with none of these bits
// set the result is empty.
std::string ChainText(uint32_t findings) {
    std::string words;
    auto add = [&](const char* w) { words += (words.empty() ? "" : ", ") + std::string(w); };
    if (findings & (PrimaryCrossLink | SecondaryCrossLink)) add("runs into a cluster of another chain (cross-link)");
    if (findings & (PrimaryChainShort | SecondaryChainShort)) add("ends before its size is covered");
    if (findings & (PrimaryChainLong | SecondaryChainLong)) add("goes on past its size");
    return words;
}

void File(std::ostringstream& out, const ReportFile& f) {
    out << "    - file " << f.path;
    if (!f.longPath.empty()) out << " (long name " << f.longPath << ")";
    out << " (first cluster " << f.firstCluster << ", " << f.size << " bytes): chain ";
    // One statement serves when only one copy has findings, or when both read alike: the OR then
    // adds no words of its own. PrimaryChainShort in findings[0] and SecondaryChainShort in
    // findings[1] give "ends before its size is covered in FAT 1 and 2"; with findings[0] at 0 the
    // same line ends "in FAT 2". It counts on at least one of the two being nonzero.
    if (f.findings[0] == 0 || f.findings[1] == 0 || ChainText(f.findings[0]) == ChainText(f.findings[1])) {
        out << ChainText(f.findings[0] | f.findings[1]) << " in FAT "
            << (f.findings[0] && f.findings[1] ? "1 and 2" : f.findings[0] ? "1" : "2");
    } else {
        out << ChainText(f.findings[0]) << " in FAT 1; " << ChainText(f.findings[1]) << " in FAT 2";
    }
    out << "; STEP 2 rebuilds its chain from its size\n";
}

// The lost chains placed, each kind with its paths; "at least" where lost
// chains were left unexamined.
void LostPlaceLines(std::ostream& out, const ReportTree& t) {
    // Empty or not, this string is also the flag that `more` below asks, so it has to stay empty
    // when every lost chain was examined.
    const std::string least = t.chainsNotExamined > 0 ? "at least " : "";
    for (const ReportLostPlace& p : t.lostFolders) {
        out << "    - lost folder " << p.path << " from cluster " << p.firstCluster << ": ";
        if (p.named)
            out << "its deleted entry is still there";
        else
            out << "no entry names it";
        if (!p.longName.empty()) out << " (long name \"" << p.longName << "\")";
        out << "; " << p.files << " file" << (p.files == 1 ? "" : "s") << " and " << p.folders << " folder"
            << (p.folders == 1 ? "" : "s") << " inside\n";
    }
    for (const ReportLostPlace& p : t.folderParts)
        out << "    - cut-off part of " << (p.joined ? "folder " + p.path : std::string("a folder not told"))
            << " from cluster " << p.firstCluster << ", " << p.length << " cluster" << (p.length == 1 ? "" : "s")
            << ": " << p.files << " file" << (p.files == 1 ? "" : "s") << " and " << p.folders << " folder"
            << (p.folders == 1 ? "" : "s") << " listed\n";
    for (const ReportLostPlace& p : t.deletedFiles) {
        out << "    - deleted file " << p.path << " from cluster " << p.firstCluster << ", " << p.size
            << " bytes: its clusters are still in use";
        if (!p.longName.empty()) out << " (long name \"" << p.longName << "\")";
        out << "\n";
    }
    // `count` is the total found, `listed` how many of them were printed above. With 130 found and
    // 100 listed it says "and 30 more", or "and at least 30 more" when chains were left
    // unexamined. When all found are listed, a line appears only if the total is a lower bound and
    // not 0. The first test also keeps the unsigned subtraction from wrapping.
    const auto more = [&](uint32_t count, size_t listed, const char* what) {
        if (count > listed) out << "    - and " << least << count - listed << " more " << what << "\n";
        else if (!least.empty() && count > 0) out << "    - these are at least the " << what << " there are\n";
    };
    more(t.lostFolderCount, t.lostFolders.size(), "lost folders");
    more(t.folderPartCount, t.folderParts.size(), "cut-off parts of folders");
    more(t.deletedFileCount, t.deletedFiles.size(), "deleted files in use");
    if (t.chainsNotExamined > 0)
        out << "    - " << t.chainsNotExamined << " lost chains past the first " << kMaxPlacedChains
            << " were not read for folders and files: there are at least as many as told\n";
}

// The folders and entries behind the folder and name findings, by path;
// a count of the rest past the list.
void TreeFaultLines(std::ostream& out, const ReportTree& t) {
    for (const ReportTreeFault& f : t.folderFaultPaths)
        out << "    - folder " << f.path << ": it has a size or a wrong \".\" or \"..\" entry\n";
    // `folderFaultsNoted` is the total, listed ones included, so the list's size is taken off; the
    // test before it keeps the unsigned difference from wrapping.
    if (t.folderFaultsNoted > t.folderFaultPaths.size())
        out << "    - and " << t.folderFaultsNoted - t.folderFaultPaths.size()
            << " more folders with a size or a wrong \".\" or \"..\" entry\n";
    for (const ReportTreeFault& f : t.nameFaultPaths) {
        // `slots` decides what the path means: the folder that holds the stray slots, or else the
        // second entry itself. Both kinds share one list and one total, which is why the closing
        // line for the rest has to name both.
        if (f.slots)
            out << "    - folder " << f.path << ": long-name slots that belong to no entry\n";
        else
            out << "    - " << f.path << ": a second entry of this name in its folder\n";
    }
    if (t.nameFaultsNoted > t.nameFaultPaths.size())
        out << "    - and " << t.nameFaultsNoted - t.nameFaultPaths.size()
            << " more second entries of a name or folders with long-name slots of no entry\n";
}

// FAT32's free-space figures that disagree with its FAT: STEP 5 sets them
// whenever it writes the FAT, so they need no repair of their own.
void FsInfoNote(std::ostream& out, const ReportFsInfo& f) {
    // The marker value kFsiUnknown is printed as a word instead of a huge number. The first free
    // cluster counted in the FAT goes through it too; the counted total is printed as it stands.
    const auto figure = [](uint32_t v) { return v == kFsiUnknown ? std::string("unknown") : std::to_string(v); };
    out << "    notes (not damage):\n      * the FSInfo sector gives " << figure(f.freeCount)
        << " free clusters and the next free one as " << figure(f.nextFree) << "; the FAT counts " << f.counted
        << " free clusters, the first of them " << figure(f.firstFree)
        << " (STEP 5 sets both whenever it writes the FAT)\n";
}

}  // namespace

// With sectors of 512 bytes, 2048 of them make 1 MiB. Sizes are divided down without rounding:
// 1,000,000 sectors print as 488 MiB, 3,000,000 as 1 GiB.
constexpr uint64_t kSectorsPerMib = 2048;
constexpr uint64_t kSectorsPerGib = kSectorsPerMib * 1024;

std::string ReportText(const Report& report) {
    std::ostringstream out;
    out << "tov report: START's examination, the disks read-only, no questions asked\n";
    // Said once: what the numbers after the verdicts and file systems are.
    out << "legend: the hex word after a verdict is its status word (bit 31 repair pending, 30 damaged,\n"
           "  29 examined and clean, 28 restored from the rescue file, the lower bits the findings listed\n"
           "  under it); file-system types: 16 FAT16 with the standard DOS boot sector, 32 FAT16 with the\n"
           "  Windows 95 boot sector, 48 FAT32; lines with \"- \" are damage, \"* \" notes\n";
    // The text goes on after the problem: whatever lists are filled still print, and the result
    // line with the exit status always closes the report.
    if (!report.problem.empty()) out << report.problem << "\n";
    for (const ReportDisk& disk : report.disks) {
        // The size is told only when it exceeds the product of the geometry, multiplied in 64 bits
        // so that it cannot overflow. 1024 cylinders, 255 heads and 63 sectors reach 16,450,560
        // sectors, so a disk of 20,000,000 prints its size, as 9 GiB. An unknown size is 0 and
        // falls to the geometry line.
        out << "\ndisk " << Bios(disk.biosDrive) << " " << disk.image << ": ";
        // A disk past the CHS reach is told by its size; the geometry then
        // is what its tables' CHS fields count with.
        if (disk.sectors > uint64_t(disk.cylinders) * disk.heads * disk.sectorsPerTrack)
            out << disk.sectors << " sectors ("
                << (disk.sectors >= kSectorsPerGib ? disk.sectors / kSectorsPerGib : disk.sectors / kSectorsPerMib)
                << (disk.sectors >= kSectorsPerGib ? " GiB" : " MiB") << "), CHS fields of "
                << disk.cylinders << " cylinders, " << disk.heads << " heads, " << disk.sectorsPerTrack
                << " sectors per track\n";
        else
            out << disk.cylinders << " cylinders, " << disk.heads << " heads, " << disk.sectorsPerTrack
                << " sectors per track\n";
        for (const std::string& f : disk.findings) out << "    - " << f << "\n";
        for (const ReportDrive& d : report.drives) {
            // Drives are tied to their disk by BIOS number alone; one whose number matches no disk
            // in the report is not printed.
            if (d.biosDrive != disk.biosDrive) continue;
            out << "\ndrive " << d.letter << " ";
            if (d.noTable) {
                out << kNoTableWords << ", first sector " << d.firstSector << ", " << d.sectorCount << " sectors";
            } else {
                out << "partition sector at cylinder " << d.partitionCylinder;
                // Entry 0 means there is no data entry, so the system id, first sector and length
                // are left out.
                if (d.entry > 0)
                    out << ", entry " << d.entry << ", system id " << Hex2(d.systemId) << ", first sector "
                        << d.firstSector << ", " << d.sectorCount << " sectors";
                else
                    out << ", no data partition entry";
            }
            out << "\n  file system: " << d.fileSystem << " (type " << d.fileSystemType << ")\n";
            Word(out, "partition table: ", d.partition);
            Word(out, "boot sector: ", d.boot);
            Word(out, "FAT: ", d.fat);
            // From here to the FSInfo note the lines carry on the FAT verdict's findings with the
            // same indent and marks, so they must stay right after it.
            for (const ReportFile& f : d.files) File(out, f);
            if (d.filesNotListed > 0) out << "    - and " << d.filesNotListed << " more files with chain findings\n";
            for (const ReportLostChain& c : d.tree.lostChains)
                out << "    - lost chain from cluster " << c.firstCluster << ", " << c.length << " cluster"
                    << (c.length == 1 ? "" : "s") << (c.copiesAgree ? "" : ", the two FATs link it differently")
                    << "\n";
            LostPlaceLines(out, d.tree);
            if (d.tree.hiddenEntries > 0)
                out << "    - " << d.tree.hiddenEntries << " entries in use behind a directory's end mark\n";
            TreeFaultLines(out, d.tree);
            // Unlike the totals in the tree's other lists, this field already holds only the
            // chains past the list, so nothing is subtracted.
            if (d.tree.lostChainsNotListed > 0)
                out << "    - and " << d.tree.lostChainsNotListed << " more lost chains\n";
            if (d.fsInfo.wrong) FsInfoNote(out, d.fsInfo);
            // A drive that needs no repair ends here: its `repairs` and `writes` are not printed
            // even if filled. `fatExamined` tells a drive found in order from one that was left
            // alone.
            if (!d.needsRepair) {
                out << "  repair: " << (d.fatExamined ? "none needed" : "none: the drive is left as it is") << "\n";
                continue;
            }
            out << "  repair: " << (d.selected ? "START selects this drive" : "needed; START selects the first "
                                                                              "drive that needs repair")
                << "\n";
            for (const std::string& r : d.repairs) out << "    " << r << "\n";
            for (const ReportWrite& w : d.writes)
                out << "    STEP " << w.step << " writes the " << w.what << ": " << w.count << " sector"
                    << (w.count == 1 ? "" : "s") << " from sector " << w.lba << " (cylinder " << w.cylinder
                    << ", head " << w.head << ", sector " << w.sector << ")\n";
        }
    }
    for (const ReportQuestion& q : report.questions) {
        out << "\nquestion START would ask";
        // The file-system type chooser has number -1 and no message of its own, so the number is
        // left out.
        if (q.number >= 0) out << " (message " << q.number << ")";
        out << "; the report answered " << q.answer << ":\n";
        Indented(out, q.text, "  ? ");
    }
    for (const ReportNotice& n : report.notices) {
        out << "\nnotice START would show (message " << n.number << "):\n";
        Indented(out, n.text, "  | ");
    }
    out << "\nresult: ";
    // Status 1 is repair needed and 0 nothing to repair; any other value reads as an incomplete
    // examination. The drive is named only when START selects one.
    if (report.status == 1)
        out << "repair needed" << (report.selected.empty() ? "" : ", START selects drive " + report.selected);
    else if (report.status == 0)
        out << "nothing needs repair";
    else
        out << "not everything could be examined";
    out << " (exit status " << report.status << ")\n";
    return out.str();
}
