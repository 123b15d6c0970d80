// The machine options: parsed in full first, then applied to the disks,
// memory, files, display, script and trace of the machine.
#include "platform/host_options.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/host_console.h"
#include "platform/host_disk.h"
#include "platform/host_dos.h"
#include "platform/host_files.h"
#include "platform/host_input.h"
#include "platform/host_memory.h"
#include "platform/host_signals.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"

// The installed data folder, relative to the installed program's folder.
#ifndef TOV_DATA_RELATIVE_DIR
#define TOV_DATA_RELATIVE_DIR "../share/tov"
#endif

namespace host {
namespace {

// Turns the command line into the settings of the PC that the program runs on. ApplyMachineOptions
// walks the arguments, passes on those that are the program's own, and has ParseOption check each
// machine option and store it in a Config or, for the kind of run, in the caller's MachineOptions.
// Parsing looks at the file system but attaches no disk, so a malformed option is refused while
// the machine is still untouched. Apply then hands the Config to the disk, memory, display, input
// and trace code in an order that matters: disks come before whatever refers to them by number.
// Failures travel back as false with a text in error, while the floppy folder check only prints a
// warning.
constexpr const char* kIndexFile = "BRAMBLE.IDX";

// One --bad-sector option, held back until the disks are attached, because only then can its disk
// number be checked against the number of disks.
struct BadSector {
    int disk;
    uint64_t lba;
    Fault fault;
};

struct Config {
    std::vector<DiskPlan> disks;
    bool readOnly = false;
    std::string floppyDir, dataDir, script, shotsDir, trace;
    DisplayKind display = DisplayKind::Sdl;
    int scale = 2;
    // Zero kilobytes is a valid value for both --xms-kb and --low-kb, so a separate flag records
    // that the option was given; without it the memory code keeps its own default.
    bool haveXms = false, haveLow = false, noMouse = false, noDiskExtensions = false;
    uint32_t xmsKb = 0, lowKb = 0;
    std::vector<BadSector> badSectors;
    // The option accepts 0 and up, so -1 cannot be typed and marks that no budget was given.
    long writeBudget = -1;
    // The option demands at least 1 write, so 0 here means that no signal was asked for.
    unsigned long raiseAfter = 0;
    int raiseSignal = 0;
    bool pretendWindows = false, pretendXmsDriver = false;
};

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-5"
    // fail, and a number too big for 64 bits gives an error code. The test for p == end refuses
    // trailing text such as "12k". When a number parses but lies out of range, value has already
    // been overwritten, so callers must use it only after true.
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= low && value <= high;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDir() {
    char buf[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    // When the link cannot be read, the current folder stands in.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    // An executable directly in the root folder keeps its slash: "/tov" gives "/", where cutting
    // at position 0 would give an empty string.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The first folder that holds the message index: the build's data folder
// beside the executable, the executable's own folder, then the installed
// data folder found from the executable's place (whatever the prefix was).
// When none does, the installed one is named, so the failure names it.
std::string DefaultDataDir() {
    const std::string exe = ExecutableDir();
    // The ".." is resolved in the text alone, without asking the file system: from /usr/bin the
    // default relative folder gives /usr/share/tov, which also reads better in a failure message.
    const std::string installed = std::filesystem::path(exe + "/" + TOV_DATA_RELATIVE_DIR).lexically_normal().string();
    for (const std::string& dir : {exe + "/data", exe, installed})
        if (IsFile(dir + "/" + kIndexFile)) return dir;
    return installed;
}

// IMAGE or IMAGE:C/H/S. A suffix that is not three fields of digits and
// signs belongs to the name; one that is, is a geometry, and a wrong one
// (negative, zero, too large) is named as such, unless the whole value names
// an existing file.
bool ParseDisk(const std::string& value, DiskPlan& plan, std::string& why) {
    // Zeros in the geometry mean that none was given. The whole value is taken as the path first,
    // so each early return of true below leaves a plain file name.
    plan = {value, 0, 0, 0};
    // The last colon is the one that counts, so a path may hold others before it.
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) return true;
    const std::string chs = value.substr(colon + 1);
    const size_t s1 = chs.find('/');
    const size_t s2 = s1 == std::string::npos ? s1 : chs.find('/', s1 + 1);
    // Exactly two slashes are needed after the colon; with fewer or more, the text is part of the
    // file name.
    if (s2 == std::string::npos || chs.find('/', s2 + 1) != std::string::npos) return true;
    const std::string c = chs.substr(0, s1), h = chs.substr(s1 + 1, s2 - s1 - 1), s = chs.substr(s2 + 1);
    // Signs pass this test on purpose: "-1/16/63" must reach the range check and be reported as a
    // bad geometry, not be looked for as a file of that name.
    if (chs.find_first_not_of("0123456789/+-") != std::string::npos) return true;
    struct stat st {};
    if (stat(value.c_str(), &st) == 0) return true;
    uint64_t cv = 0, hv = 0, sv = 0;
    // An empty field, as in "100//63", also fails here, since ParseNumber refuses empty text.
    if (!ParseNumber(c, 1, 65535, cv) || !ParseNumber(h, 1, 255, hv) || !ParseNumber(s, 1, 63, sv)) {
        why = "bad geometry " + chs + " (cylinders 1-65535, heads 1-255, sectors 1-63)";
        return false;
    }
    // For "pc.img:1023/16/63" the path becomes "pc.img" with 1023 cylinders, 16 heads and 63
    // sectors.
    plan = {value.substr(0, colon), uint32_t(cv), uint32_t(hv), uint32_t(sv)};
    if (plan.path.empty()) {
        why = "no image file named";
        return false;
    }
    return true;
}

// D:LBA[:r|w|rw|v]
bool ParseBadSector(const std::string& value, BadSector& bad) {
    const size_t c1 = value.find(':');
    if (c1 == std::string::npos) return false;
    // For "1:2048:r" the colons are at 1 and 6, so the middle field has 6 - 1 - 1 = 4 characters,
    // "2048". Without a second colon the field runs to the end of the value.
    const size_t c2 = value.find(':', c1 + 1);
    uint64_t disk = 0, lba = 0;
    if (!ParseNumber(value.substr(0, c1), 0, 126, disk)) return false;
    if (!ParseNumber(value.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), 0,
                     UINT32_MAX, lba))
        return false;
    // "0:63" means rw, but "0:63:" has an empty kind, which matches none of the names and is
    // refused.
    const std::string kind = c2 == std::string::npos ? "rw" : value.substr(c2 + 1);
    Fault fault;
    if (kind == "r") fault = Fault::Read;
    else if (kind == "w") fault = Fault::Write;
    else if (kind == "rw") fault = Fault::ReadWrite;
    else if (kind == "v") fault = Fault::Verify;
    else return false;
    bad = {int(disk), lba, fault};
    return true;
}

// Reads one option (with its value) into `cfg`; false with `error` on a malformed one.
bool ParseOption(const std::string& name, const std::string* value, Config& cfg, MachineOptions& options,
                 std::string& error) {
    // Builds the message from the option as given and returns false, so a branch can report and
    // leave in one statement: "--scale 9: expected a number from 1 to 8". Flags have no value to
    // show.
    auto bad = [&](const std::string& why) {
        error = name + (value ? " " + *value : "") + ": " + why;
        return false;
    };
    // Scratch for the numeric options. The range given to ParseNumber in each branch is what makes
    // the narrowing cast after it lose nothing.
    uint64_t n = 0;
    if (name == "--disk") {
        DiskPlan plan;
        std::string why;
        if (!ParseDisk(*value, plan, why)) return bad(why);
        // Disks add up instead of replacing one another, and their order here is the order in
        // which they are attached and so numbered. Most other valued options keep the last value
        // given.
        cfg.disks.push_back(plan);
    } else if (name == "--floppy") {
        if (!IsDirectory(*value)) return bad("no such folder");
        cfg.floppyDir = *value;
    } else if (name == "--data") {
        if (!IsDirectory(*value)) return bad("no such folder");
        cfg.dataDir = *value;
    } else if (name == "--display") {
        if (*value == "sdl") cfg.display = DisplayKind::Sdl;
        else if (*value == "headless") cfg.display = DisplayKind::Headless;
        else return bad("expected sdl or headless");
    } else if (name == "--scale") {
        if (!ParseNumber(*value, 1, 8, n)) return bad("expected a number from 1 to 8");
        cfg.scale = int(n);
    } else if (name == "--script") {
        if (value->empty()) return bad("no file named");
        cfg.script = *value;
    } else if (name == "--shots") {
        if (!IsDirectory(*value)) return bad("no such folder");
        cfg.shotsDir = *value;
    } else if (name == "--trace") {
        if (value->empty()) return bad("no file named");
        cfg.trace = *value;
    } else if (name == "--xms-kb") {
        // The 4193279 in the message is kMaxReportedKb written out: 4294967295 / 1024 = 4194303,
        // less 1024. Change the two together.
        if (!ParseNumber(*value, 0, kMaxReportedKb, n)) return bad("expected kilobytes from 0 to 4193279");
        cfg.haveXms = true, cfg.xmsKb = uint32_t(n);
    } else if (name == "--low-kb") {
        if (!ParseNumber(*value, 0, 1024, n)) return bad("expected kilobytes from 0 to 1024");
        cfg.haveLow = true, cfg.lowKb = uint32_t(n);
    } else if (name == "--bad-sector") {
        BadSector b{};
        if (!ParseBadSector(*value, b)) return bad("expected DISK:LBA[:r|w|rw|v]");
        cfg.badSectors.push_back(b);
    } else if (name == "--write-budget") {
        if (!ParseNumber(*value, 0, LONG_MAX, n)) return bad("expected a number of writes");
        cfg.writeBudget = long(n);
    } else if (name == "--raise-after-writes") {
        // Without a colon, sig stays empty and substr yields the whole value, so the signal test
        // below refuses it. "5:INT" gives raiseAfter 5 and raiseSignal SIGINT.
        const size_t colon = value->find(':');
        const std::string sig = colon == std::string::npos ? "" : value->substr(colon + 1);
        if (!ParseNumber(value->substr(0, colon), 1, LONG_MAX, n) || (sig != "INT" && sig != "TERM"))
            return bad("expected WRITES:INT or WRITES:TERM");
        cfg.raiseAfter = static_cast<unsigned long>(n);
        cfg.raiseSignal = sig == "INT" ? SIGINT : SIGTERM;
    } else if (name == "--read-only") {
        cfg.readOnly = true;
    } else if (name == "--no-mouse") {
        cfg.noMouse = true;
    } else if (name == "--no-disk-extensions") {
        cfg.noDiskExtensions = true;
    } else if (name == "--pretend") {
        // The two pretences are separate flags, so giving the option twice with different values
        // turns on both.
        if (*value == "windows") cfg.pretendWindows = true;
        else if (*value == "xms-driver") cfg.pretendXmsDriver = true;
        else return bad("expected windows or xms-driver");
    } else if (name == "--report") {
        options.report = true;
    } else if (name == "--json") {
        // JSON is a form of the report, so this option alone also selects the report, with all
        // that Apply and the conflict check with --undo derive from it.
        options.report = options.json = true;
    } else if (name == "--undo") {
        if (value->empty()) return bad("no rescue file named");
        options.undoFile = *value;
    } else if (name == "--help") {
        options.help = true;
    } else if (name == "--version") {
        options.version = true;
    }
    // A name that matched no branch also ends here with true. The caller has already refused names
    // that neither TakesValue nor IsFlag knows, so a new option added to those lists needs its
    // branch above or it is accepted without effect.
    return true;
}

bool TakesValue(const std::string& name) {
    // This list decides whether ParseOption receives a value pointer. An option whose branch reads
    // *value must be listed here, as flags are passed a null pointer.
    static const char* const kValued[] = {"--disk",  "--floppy", "--data",   "--display",    "--scale",
                                          "--script", "--shots", "--trace", "--xms-kb",     "--low-kb",
                                          "--bad-sector", "--write-budget", "--pretend", "--undo",
                                          "--raise-after-writes"};
    for (const char* v : kValued)
        if (name == v) return true;
    return false;
}

bool IsFlag(const std::string& name) {
    return name == "--read-only" || name == "--no-mouse" || name == "--no-disk-extensions" || name == "--help" ||
           name == "--version" || name == "--report" || name == "--json";
}

// The whole disk a device number belongs to, as its sysfs folder ("" when
// it is none): a partition's is its parent's.
std::string WholeDiskOf(dev_t device) {
    // The kernel keeps a link here for each block device, named by its major and minor numbers. A
    // file system without a block device of its own, such as tmpfs, has none, which gives the
    // empty result.
    const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(link, ec);
    if (ec) return "";
    // Only a partition's folder holds an entry called "partition". For sda1 the resolved path ends
    // in sda/sda1, and its parent is the folder of sda.
    if (std::filesystem::exists(path / "partition", ec)) path = path.parent_path();
    return path.string();
}

// Drive A: is a folder of this host, by default the current one: say so when
// the rescue file could not be saved there, or would lie on a disk that is
// to be repaired.
void WarnAboutFloppyFolder(const std::string& dir) {
    const std::string full = std::filesystem::absolute(dir).lexically_normal().string();
    // mkstemp needs the six X at the end and replaces them in place, hence the writable,
    // zero-terminated copy. Creating a real file also finds a read-only mount, which permission
    // bits would not show.
    const std::string probe = dir + "/.tov-floppy-XXXXXX";
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        std::fprintf(stderr,
                     "tov: the floppy folder %s (drive A:, where STEP 1 saves the rescue file) is not writable; "
                     "--floppy DIR names another\n",
                     full.c_str());
        return;
    }
    close(fd);
    unlink(name.data());
    struct stat folder {};
    if (stat(dir.c_str(), &folder) != 0) return;
    const std::string folderDisk = WholeDiskOf(folder.st_dev);
    // Needs the disks attached already. An empty folderDisk skips the loop, since otherwise it
    // would equal the empty result of a disk that cannot be resolved either.
    for (int i = 0; i < DiskCount() && !folderDisk.empty(); ++i) {
        struct stat disk {};
        // Image files are passed over; only a real block device can be the disk that the folder
        // lies on.
        if (stat(DiskPath(i).c_str(), &disk) != 0 || !S_ISBLK(disk.st_mode)) continue;
        // For the folder the device it lies on counts (st_dev), for the disk's node the device it
        // stands for (st_rdev). Both are reduced to the whole disk, so a folder on sda1 matches a
        // disk given as sda.
        if (WholeDiskOf(disk.st_rdev) != folderDisk) continue;
        std::fprintf(stderr,
                     "tov: the floppy folder %s (drive A:, where STEP 1 saves the rescue file) lies on %s, the disk "
                     "to be repaired; --floppy DIR names a folder on another disk\n",
                     full.c_str(), DiskPath(i).c_str());
        return;
    }
}

// Takes its own copy of the settings, since the report overrides some of them. The first failure
// returns at once, and what was set before it stays set.
bool Apply(Config cfg, const MachineOptions& options, std::string& error) {
    // The report examines without a window and without an operator, and
    // never writes.
    if (options.report) {
        cfg.readOnly = true;
        cfg.display = DisplayKind::Headless;
        // With the script cleared, a --script given along with the report is not even opened;
        // waits are answered by the unattended mode instead.
        cfg.script.clear();
        SetUnattended(true);
    }
    PretendWindowsRunning(cfg.pretendWindows);
    PretendXmsDriver(cfg.pretendXmsDriver);
    SetDataDir(cfg.dataDir.empty() ? DefaultDataDir() : cfg.dataDir);
    SetFloppyDir(cfg.floppyDir.empty() ? "." : cfg.floppyDir);
    ConfigureDisplay(cfg.display, cfg.scale);
    SetShotsDir(cfg.shotsDir.empty() ? "." : cfg.shotsDir);
    SetNoMouse(cfg.noMouse);
    SetDiskExtensions(!cfg.noDiskExtensions);
    // This replaces the whole extended memory with a fresh, zeroed one of the new size, so it has
    // to happen before the program stores anything there.
    if (cfg.haveXms) SetReportedExtendedKb(cfg.xmsKb);
    if (cfg.haveLow) SetLowMemoryBudget(size_t(cfg.lowKb) * 1024);
    // Attached in command-line order, because the bad sectors below and the program count disks by
    // that order.
    for (const DiskPlan& plan : cfg.disks)
        if (!AttachDisk(plan, cfg.readOnly, error)) return false;
    for (const BadSector& b : cfg.badSectors) {
        // Disks count from 0, so with one disk attached "1:63" is refused: 1 >= 1. The parser has
        // already ruled out negative numbers.
        if (b.disk >= DiskCount()) {
            error = "--bad-sector " + std::to_string(b.disk) + ":" + std::to_string(b.lba) + ": there is no disk " +
                    std::to_string(b.disk) + " (disks count from 0)";
            return false;
        }
        AddBadSector(b.disk, b.lba, b.fault);
    }
    SetWriteBudget(cfg.writeBudget);
    RaiseAfterWrites(cfg.raiseAfter, cfg.raiseSignal);
    if (!cfg.script.empty()) {
        std::string why;
        // Loading a script from a pipe resets the input state, but the shots folder and the
        // no-mouse setting made above are kept outside that reset. A script file is parsed here in
        // full, so an error in it stops the run before the program starts.
        if (!LoadScript(cfg.script, why)) {
            error = "--script " + cfg.script + ": " + why;
            return false;
        }
        // With "-" the script's lines are drawn from standard input while the program runs, so the
        // console code has to know that this stream is in use.
        SetConsoleStdinIsScript(cfg.script == "-");
    }
    // Opened after the disks and the script, so a run refused for one of those leaves the trace
    // file alone.
    if (!cfg.trace.empty() && !OpenTrace(cfg.trace, error)) return false;
    // The report never saves a rescue file; --undo only reads one.
    if (!options.report && options.undoFile.empty() && !cfg.disks.empty())
        WarnAboutFloppyFolder(cfg.floppyDir.empty() ? "." : cfg.floppyDir);
    return true;
}

}  // namespace

// Returns true with the machine set up, or with options.help or options.version set and nothing
// applied. On false, error holds the message, and programArgs and options may be partly filled.
bool ApplyMachineOptions(int argc, char** argv, std::vector<std::string>& programArgs, MachineOptions& options,
                         std::string& error) {
    programArgs.clear();
    // The program's argument list keeps the usual shape, with its own name at index 0 even when
    // argv is empty.
    programArgs.emplace_back(argc > 0 && argv[0] ? argv[0] : "tov");
    options = {};
    Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // The short forms are rewritten first, because the next test hands whatever does not start
        // with two dashes to the program.
        if (arg == "-h") arg = "--help";
        if (arg == "-V") arg = "--version";
        if (arg.rfind("--", 0) != 0) {
            programArgs.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Only the first equals sign splits, so "--disk=a=b.img" names the file "a=b.img".
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq), value = arg.substr(eq + 1), hasValue = true;
        }
        if (TakesValue(name)) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = name + ": a value is missing";
                    return false;
                }
                // The next argument is taken as it stands, even when it begins with a dash; this
                // is how "--script -" reaches standard input. Advancing i keeps it from being read
                // again as an argument.
                value = argv[++i];
            }
        } else if (IsFlag(name)) {
            if (hasValue) {
                error = name + ": takes no value";
                return false;
            }
        } else {
            error = name + ": unknown machine option (see --help)";
            return false;
        }
        if (!ParseOption(name, hasValue || TakesValue(name) ? &value : nullptr, cfg, options, error)) return false;
    }
    // Leaves before the conflict check and before Apply, so asking for help opens no disk. Since
    // the loop has finished by then, a malformed option beside --help is still an error.
    if (options.help || options.version) return true;
    // The report never writes; the undo writes: a run is one or the other.
    if (options.report && !options.undoFile.empty()) {
        error = "--report and --undo cannot be given together (the report never writes)";
        return false;
    }
    return Apply(cfg, options, error);
}

// The pieces are joined into one string at compile time, which lets the build's data folder appear
// in the middle. The ranges and defaults are plain text here: a change to a limit in ParseOption,
// or to the 520 KB default of the memory code, has to be repeated by hand.
const char* MachineOptionsHelp() {
    return "Machine options (they set up the PC that tov runs on):\n"
           "  --disk IMAGE[:C/H/S]  a BIOS hard disk (repeat: 0x80, 0x81, ...); a disk image file or a\n"
           "                        block device; C/H/S = cylinders/heads/sectors per track, else\n"
           "                        taken from the master boot record or the size\n"
           "  --read-only           every disk write and verify fails; nothing reaches the images\n"
           "  --floppy DIR          the folder that is drive A: (the rescue file is DIR/QUILLET.NRM);\n"
           "                        default: the current folder\n"
           "  --data DIR            where BRAMBLE.IDX, BRAMBLE.DAT and BRAMBLE.GRP are; default: beside\n"
           "                        the program, then " TOV_DATA_RELATIVE_DIR " from the program's folder\n"
           "  --display sdl|headless  a window (default) or a frame in memory only\n"
           "  --scale N             window magnification, 1-8 (default 2)\n"
           "  --script FILE         input events from FILE (- for standard input)\n"
           "  --shots DIR           where the script's shot command writes (default: current folder)\n"
           "  --trace FILE          one line per message, type chooser, step, drive, disk write and\n"
           "                        rescue file use\n"
           "  --xms-kb N            extended memory the BIOS reports, in KB (default: half\n"
           "                        the host's RAM, at most 4 GB)\n"
           "  --low-kb N            conventional memory left for the program, in KB (default 520)\n"
           "  --no-mouse            no mouse driver\n"
           "  --no-disk-extensions  a BIOS without the INT 13h extensions: only the first 1024\n"
           "                        cylinders of a disk can be reached\n"
           "  --bad-sector D:LBA[:r|w|rw|v]  sector LBA of disk D (from 0) fails to read, write, both\n"
           "                        (default) or verify\n"
           "  --write-budget N      disk writes fail after N have succeeded\n"
           "  --raise-after-writes N:INT|TERM  the program sends itself SIGINT or SIGTERM once N\n"
           "                        disk writes have succeeded (for tests of the stop signals)\n"
           "  --pretend windows|xms-driver  the start-up checks find Windows running or an\n"
           "                        extended-memory driver loaded (for tests of the refusals)\n"
           "  --report              examine the disks as START does, read-only, without a window\n"
           "                        or questions, and print what was found; exit status 0 when\n"
           "                        nothing needs repair, 1 when something does, 2 on errors\n"
           "  --json                the report in JSON\n"
           "  --undo RESCUEFILE     no window: write the rescue file's sectors back to the disk it was\n"
           "                        saved from (give that disk with --disk), exactly as they were found\n"
           "  -h, --help            this text and the program's usage\n"
           "  -V, --version         the version\n"
           "Other arguments are the program's own:\n";
}

}  // namespace host
