// The program's command line: the option table, its parser and the usage text.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/app_record.h"
#include "app/startup.h"
#include "platform/host_console.h"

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

}  // namespace

const OptionRow OptionTable[] = {
    {"mb <size>", "Megabytes for Diagnostic Partition", kOptionMb},
    {nullptr, nullptr, 0},
};

void PrintUsage() {
    host::ConsoleWrite("tov mb <size>\n");
    char line[160];
    for (const OptionRow* row = OptionTable; row->name; ++row) {
        std::snprintf(line, sizeof line, "%s:\t%s\n", row->name, row->description);
        host::ConsoleWrite(line);
    }
    host::ConsoleWrite("End of parameters\n");
}

void ShowUsage() {
    PrintUsage();
    host::ConsoleReadKey();
}

int ParseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = argv[i] ? FindOption(argv[i]) : nullptr;
        if (!row) {
            ShowUsage();
            return -1;
        }
        if (row->id == kOptionMb) {
            if (i + 1 >= argc || !argv[i + 1]) {
                ShowUsage();
                return -1;
            }
            diagPartitionMb = DecimalValue(argv[++i]);
        }
    }
    return 0;
}
