// The program's command line: the option table, its parser and the usage text.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "core/app_record.h"
#include "platform/host_console.h"
#include "platform/host_options.h"

namespace {

constexpr uint16_t kOptionMb = 1;

// Signed decimal with leading blanks and a sign; stops at the first
// non-digit; no digits give 0. Values beyond 32 bits are held at the limit.
int32_t DecimalValue(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

const OptionRow* FindOption(const char* argument) {
    for (const OptionRow* row = OptionTable; row->name; ++row)
        if (std::strncmp(row->name, argument, 2) == 0) return row;
    return nullptr;
}

// The option's own name: the row's name up to its first blank ("mb").
std::string OptionName(const OptionRow* row) {
    const char* blank = std::strchr(row->name, ' ');
    return blank ? std::string(row->name, size_t(blank - row->name)) : std::string(row->name);
}

// Arguments the two-character match accepts although they are not written
// as the option is: said on standard error, so nothing is taken silently.
void WarnLooseArgument(const OptionRow* row, const char* argument, const char* value) {
    const std::string name = OptionName(row);
    if (name != argument) {
        const std::string line = "tov: " + std::string(argument) + ": read as " + name + "\n";
        host::ConsoleWriteError(line.c_str());
    }
    const char* p = value;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (p == digits || *p != 0) {
        const std::string line = "tov: " + name + " " + value + ": not a whole number; the size read is " +
                                 std::to_string(diagPartitionMb) + "\n";
        host::ConsoleWriteError(line.c_str());
    }
}

}  // namespace

const OptionRow OptionTable[] = {
    {"mb <size>", "Megabytes for Diagnostic Partition", kOptionMb},
    {nullptr, nullptr, 0},
};

void PrintUsage(bool toStandardError) {
    auto write = toStandardError ? host::ConsoleWriteError : host::ConsoleWrite;
    write("tov mb <size>\n");
    char line[160];
    for (const OptionRow* row = OptionTable; row->name; ++row) {
        std::snprintf(line, sizeof line, "%s:\t%s\n", row->name, row->description);
        write(line);
    }
    write("End of parameters\n");
    // The disks are machine options: say so where a newcomer looks first.
    write("A disk or disk image is given as: tov --disk IMAGE [mb <size>]\n");
    write("Every option and mode (--report, --json, --undo): tov --help\n");
}

void PrintHelp() {
    host::ConsoleWrite("Usage: tov [MACHINE-OPTION...] --disk IMAGE [mb <size>]\n"
                       "       tov --report [--json] --disk IMAGE...\n"
                       "       tov --undo RESCUEFILE --disk IMAGE\n"
                       "Repairs the partition table, boot sector and FAT of FAT16 and FAT32 disks, step by\n"
                       "step in a window; --report only looks.\n\n");
    host::ConsoleWrite(host::MachineOptionsHelp());
    PrintUsage();
}

// A rejected command line: the usage goes to standard error and the program
// ends at once (no key is awaited, so nothing hangs on a terminal or a pipe).
void ShowUsage() { PrintUsage(true); }

namespace {

// The one line before the usage that says what was wrong with `argument`.
void SayRejected(const char* argument, bool valueMissing) {
    std::string line = "tov: " + std::string(argument) + ": ";
    struct stat st {};
    if (valueMissing)
        line += "the size in megabytes is missing";
    else if (*argument && stat(argument, &st) == 0)
        line += std::string("not an argument of the program; to examine this image, give --disk ") + argument;
    else
        line += "not an argument of the program";
    host::ConsoleWriteError((line + "\n").c_str());
}

}  // namespace

int ParseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = argv[i] ? FindOption(argv[i]) : nullptr;
        if (!row) {
            SayRejected(argv[i] ? argv[i] : "", false);
            ShowUsage();
            return -1;
        }
        if (row->id == kOptionMb) {
            if (i + 1 >= argc || !argv[i + 1]) {
                SayRejected(argv[i], true);
                ShowUsage();
                return -1;
            }
            diagPartitionMb = DecimalValue(argv[i + 1]);
            WarnLooseArgument(row, argv[i], argv[i + 1]);
            ++i;
        }
    }
    return 0;
}
