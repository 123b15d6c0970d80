// The tree of the demo drive: what a small office PC of the late nineties
// might hold. Every text is written for this demo.
#include <string>

#include "tools/disk_image/file_tree.h"

namespace diskimage {

namespace {

// DemoTree puts together the file tree of a demo drive in memory: a volume label and nested nodes
// for system files, programs, documents and data. Short texts come from the constants here, the
// sales report is computed by Report, and the other files are given by name, size and a number
// that differs for each of them. Nothing depends on the clock or on chance, so these inputs are
// the same on every run. The start-up texts name directories and files of the tree, so a renamed
// directory must be changed in both places.
const char kAutoexec[] =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "PATH C:\\DOS;C:\\WINDOWS;C:\\UTILS\r\n"
    "SET TEMP=C:\\TEMP\r\n";

const char kConfig[] =
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
    "DOS=HIGH,UMB\r\n"
    "FILES=40\r\n"
    "BUFFERS=20\r\n";

const char kWinIni[] =
    "[windows]\r\n"
    "load=\r\n"
    "run=\r\n"
    "\r\n"
    "[desktop]\r\n"
    "Wallpaper=(None)\r\n"
    "TileWallpaper=0\r\n";

const char kLetter[] =
    "Dear Mrs Hollins,\r\n"
    "\r\n"
    "thank you for the samples of the new garden chairs. We would like to\r\n"
    "order forty of the green ones for the terrace before the summer season.\r\n"
    "Please let us know when they can be delivered.\r\n"
    "\r\n"
    "Kind regards,\r\n"
    "Martin Quist\r\n";

const char kMinutes[] =
    "Minutes of the team meeting, 12 March\r\n"
    "\r\n"
    "1. The new price list goes out on the first of April.\r\n"
    "2. Anna takes over the customer files of the northern region.\r\n"
    "3. The backup tapes are to be changed every Friday, not every month.\r\n"
    "4. Next meeting: 9 April, same room.\r\n";

const char kTodo[] =
    "- call the printer service about the paper jam\r\n"
    "- renew the virus scanner licence\r\n"
    "- copy the accounts to floppy before the audit\r\n";

const char kRecipe[] =
    "Apple cake\r\n"
    "\r\n"
    "4 apples, 200 g flour, 150 g butter, 120 g sugar, 3 eggs, a pinch of salt.\r\n"
    "Bake at 180 degrees for about 45 minutes.\r\n";

const char kReadme[] =
    "UTILS holds the small tools the office uses every day.\r\n"
    "Ask Martin before you delete anything here.\r\n";

// Builds 20 lines, five regions for each of four quarters. The figures follow from the two
// counters: North in quarter 1 has 1000 + 137 = 1137 units, Central in quarter 4 has 1000 + 548 +
// 3644 = 5192.
std::string Report() {
    std::string text = "Quarterly sales report\r\n\r\n";
    const char* regions[] = {"North", "South", "East", "West", "Central"};
    for (int q = 1; q <= 4; ++q) {
        for (int r = 0; r < 5; ++r) {
            text += "Quarter " + std::to_string(q) + ", region " + regions[r] + ": " +
                    std::to_string(1000 + q * 137 + r * 911) + " units\r\n";
        }
    }
    return text;
}

}  // namespace

FileTree DemoTree() {
    FileTree t;
    t.volumeLabel = "OFFICE PC";
    // The short name follows the usual pattern for long names: the first six letters, then ~1,
    // then the extension. Both names belong to one file.
    TreeNode longDoc = TextFile("MEETIN~1.TXT", kMinutes);
    longDoc.longName = "Meeting minutes March.txt";
    // 717111 bytes, which is no whole number of sectors, so the end of its last cluster is not
    // filled by the file.
    TreeNode bigData = DataFile("ACCOUNTS.DBF", 700 * 1024 + 311, 41);
    bigData.fragmented = true;
    TreeNode ioSys = DataFile("IO.SYS", 40566, 11);
    // Read-only, hidden and system together: 1 + 2 + 4. It must be set before the list below,
    // which copies the node.
    ioSys.attributes = 0x07;
    TreeNode msdosSys = DataFile("MSDOS.SYS", 38138, 12);
    msdosSys.attributes = 0x07;
    // The two system files come first, as on a DOS system disk. SYSTEM and PRIVATE lie two levels
    // down, which the damage directory-points-to-ancestor needs, and TEMP gives a directory
    // without files.
    t.root = {
        ioSys,
        msdosSys,
        DataFile("COMMAND.COM", 54645, 13),
        TextFile("AUTOEXEC.BAT", kAutoexec),
        TextFile("CONFIG.SYS", kConfig),
        Directory("DOS", {DataFile("EDIT.COM", 413, 21), DataFile("FORMAT.COM", 22916, 22),
                          DataFile("HIMEM.SYS", 14160, 23), DataFile("MEM.EXE", 32502, 24),
                          DataFile("XCOPY.EXE", 15820, 25)}),
        Directory("WINDOWS", {TextFile("WIN.INI", kWinIni), DataFile("WIN.COM", 44170, 31),
                              Directory("SYSTEM", {DataFile("USER.EXE", 264016, 32), DataFile("GDI.EXE", 220800, 33),
                                                   DataFile("KRNL386.EXE", 75490, 34)})}),
        Directory("DOCS", {TextFile("LETTER.TXT", kLetter), TextFile("REPORT.TXT", Report()), longDoc,
                           TextFile("TODO.TXT", kTodo), Directory("PRIVATE", {TextFile("RECIPE.TXT", kRecipe)})}),
        Directory("DATA", {bigData, DataFile("CUSTOMER.IDX", 96 * 1024, 42)}),
        Directory("UTILS", {TextFile("README.TXT", kReadme), DataFile("ZIP.EXE", 41300, 51)}),
        Directory("TEMP", {}),
    };
    return t;
}

}  // namespace diskimage
