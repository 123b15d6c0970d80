// The data folder and the floppy folder that stands for drive A:.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

// Both folders are process-wide state consulted at each call, so a setter affects later calls
// only; a stream already open keeps its file.
std::string dataDir = ".";
std::string floppyDir = ".";

// A plain file name: not empty, no path separator, not "." or "..".
bool PlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // Two dots are refused anywhere in the name, so "A..B" fails too.
    return name.find("..") == std::string::npos;
}

// An empty folder leaves the name relative to the working directory; "/f" and "/f/" both give
// "/f/X".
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
        // An exact match ends the scan and beats any variant in case. Without one, the last
        // variant read wins, because each match overwrites `found`.
        if (std::strcmp(e->d_name, name.c_str()) == 0) {
            found = name;
            break;
        }
        if (strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
    }
    closedir(d);
    return found;
}

// Opens an existing file in a reading mode ("rb", "rb+") only when it is a
// regular file: the open itself never waits on a FIFO or a device.
std::FILE* OpenRegular(const std::string& path, const char* mode, std::string* why) {
    const bool update = std::strchr(mode, '+') != nullptr;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The type is then checked on the descriptor, so the file tested
    // is the file opened.
    const int fd = open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "not a regular file";
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode served only the open; it is cleared before stdio takes over the
    // descriptor.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, mode);
    if (!f) {
        if (why) *why = std::strerror(errno);
        // A failed fdopen leaves the descriptor with this function; after success, fclose on the
        // stream closes it. The error text is taken first because close may change errno.
        close(fd);
    }
    return f;
}

std::FILE* OpenPath(const std::string& path, const char* mode) {
    if (mode[0] == 'r') return OpenRegular(path, mode, nullptr);
    return std::fopen(path.c_str(), mode);
}

std::FILE* OpenIn(const std::string& dir, const std::string& name, const char* mode) {
    std::string path = Join(dir, name);
    std::FILE* f = OpenPath(path, mode);
    // The folder is scanned only after the exact spelling failed to open, and not for "w" modes.
    if (!f && mode[0] != 'w') {
        const std::string other = CaseBlindName(dir, name);
        if (other != name) f = OpenPath(Join(dir, other), mode);
    }
    return f;
}

// The host path of a DOS path on A:, or "" when it is not one.
std::string FloppyPath(const char* dosPath) {
    if (!dosPath) return "";
    // The tests stop at the first mismatch, so a short string such as "A" is not read past its
    // terminator, and dosPath + 3 below stays within the string.
    if ((dosPath[0] != 'A' && dosPath[0] != 'a') || dosPath[1] != ':' || dosPath[2] != '\\') return "";
    const std::string name = dosPath + 3;
    if (!PlainName(name)) return "";
    // With no matching entry the name is kept as given, so the path returned need not exist.
    return Join(floppyDir, CaseBlindName(floppyDir, name));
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

FloppyEntry FloppyEntryKind(const char* dosPath) {
    const std::string path = FloppyPath(dosPath);
    if (path.empty()) return FloppyEntry::Other;
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as Other even when it leads to a
    // regular file. Only ENOENT means None; an unreadable path is Other.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FloppyEntry::None : FloppyEntry::Other;
    return S_ISREG(st.st_mode) ? FloppyEntry::File : FloppyEntry::Other;
}

bool SyncFloppyFile(std::FILE* file) {
    // fflush must come first: fsync covers only what has already left the stdio buffer. The stream
    // stays open for the caller to close.
    if (!file || std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

namespace {
// UINT64_MAX here means no pretence, so the host is asked.
uint64_t pretendedFree = UINT64_MAX;
}  // namespace

uint64_t FloppyFreeBytes() {
    if (pretendedFree != UINT64_MAX) return pretendedFree;
    struct statvfs fs {};
    if (statvfs(floppyDir.empty() ? "." : floppyDir.c_str(), &fs) != 0) return UINT64_MAX;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. Widening before the product avoids overflow where the fields are
    // narrower.
    return uint64_t(fs.f_bavail) * fs.f_frsize;
}

void PretendFloppyFreeBytes(uint64_t bytes) { pretendedFree = bytes; }

bool RenameFloppyFile(const char* fromDos, const char* toDos) {
    // The target is also matched ignoring case, so renaming to "A:\QUILLET.NRM" replaces an
    // existing "quillet.nrm" instead of adding a second file.
    const std::string from = FloppyPath(fromDos), to = FloppyPath(toDos);
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) return false;
    // Syncing the folder makes the new name itself durable. Failure here is not reported, since
    // the rename has already happened.
    const int dir = open(floppyDir.empty() ? "." : floppyDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void SayRescueFileWritten(const char* dosPath) {
    // Drive A: is a folder of this host: say where the file now is.
    const std::string path = FloppyPath(dosPath);
    if (path.empty()) return;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    std::fprintf(stderr, "tov: rescue file written: %s\n", (ec ? path : full.string()).c_str());
}

void RemoveFloppyFile(const char* dosPath) {
    const std::string path = FloppyPath(dosPath);
    if (!path.empty()) std::remove(path.c_str());
}

std::FILE* OpenRegularFileForReading(const std::string& path, std::string& why) {
    return OpenRegular(path, "rb", &why);
}

}  // namespace host
