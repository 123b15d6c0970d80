// The data folder and the floppy folder that stands for drive A:.
#include "platform/host_files.h"

#include <dirent.h>
#include <strings.h>

#include <cstring>

namespace host {
namespace {

std::string dataDir = ".";
std::string floppyDir = ".";

// A plain file name: not empty, no path separator, not "." or "..".
bool PlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The name of an existing entry of `dir` that equals `name` ignoring case
// (DOS names are case-blind), or `name` itself.
std::string CaseBlindName(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    constexpr int kMaxEntries = 100000;
    int seen = 0;
    while (dirent* e = readdir(d)) {
        if (++seen > kMaxEntries) break;
        if (std::strcmp(e->d_name, name.c_str()) == 0) {
            found = name;
            break;
        }
        if (strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
    }
    closedir(d);
    return found;
}

std::FILE* OpenIn(const std::string& dir, const std::string& name, const char* mode) {
    std::string path = Join(dir, name);
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f && mode[0] != 'w') {
        const std::string other = CaseBlindName(dir, name);
        if (other != name) f = std::fopen(Join(dir, other).c_str(), mode);
    }
    return f;
}

}  // namespace

void SetDataDir(const std::string& dir) { dataDir = dir; }
void SetFloppyDir(const std::string& dir) { floppyDir = dir; }
const std::string& DataDir() { return dataDir; }
const std::string& FloppyDir() { return floppyDir; }

std::FILE* OpenDataFile(const char* dosName, const char* /*mode*/) {
    if (!dosName || !PlainName(dosName)) return nullptr;
    return OpenIn(dataDir, dosName, "rb");
}

std::FILE* OpenFloppyFile(const char* dosPath, const char* mode) {
    if (!dosPath || !mode || !*mode) return nullptr;
    if ((dosPath[0] != 'A' && dosPath[0] != 'a') || dosPath[1] != ':' || dosPath[2] != '\\') return nullptr;
    const std::string name = dosPath + 3;
    if (!PlainName(name)) return nullptr;
    return OpenIn(floppyDir, name, mode);
}

}  // namespace host
