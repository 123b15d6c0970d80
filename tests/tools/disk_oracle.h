// Outside checks of built test disks: a private temporary folder, commands
// run with a time bound, a volume copied out of an image, fsck.fat -n over
// it, and mtools reading every file back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>

#include <map>

#include "support/scratch.h"
#include "tools/disk_image/crc32.h"
#include "tools/disk_image/disk_builder.h"

namespace oracle {

namespace fs = std::filesystem;

// A folder of its own, removed at the end.
class TempDir {
public:
    TempDir() : path_(ScratchFolder("tov-disks")) {}
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and error together
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `command` through the shell, at most two minutes.
inline CommandResult Run(const TempDir& dir, const std::string& command) {
    std::string out = dir.File("command.out"), rc = dir.File("command.rc");
    std::string line = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null timeout 120 " + command + " >'" + out +
                       "' 2>&1; echo $? >'" + rc + "'";
    CommandResult r;
    if (std::system(line.c_str()) == -1) return r;
    r.output = ReadText(out);
    r.status = std::atoi(ReadText(rc).c_str());
    return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Copies the volume's sectors out of the image file into a file of its own.
inline std::string ExtractVolume(const TempDir& dir, const std::string& image, const diskimage::BuiltVolume& v) {
    std::string out = dir.File(std::string("volume-") + v.letter + ".img");
    CommandResult r = Run(dir, "dd if=" + Quote(image) + " of=" + Quote(out) + " bs=512 skip=" +
                                   std::to_string(v.place.startLba) + " count=" + std::to_string(v.place.sectorCount) +
                                   " conv=sparse status=none");
    EXPECT_EQ(r.status, 0) << r.output;
    return out;
}

inline CommandResult Fsck(const TempDir& dir, const std::string& volumeImage) {
    return Run(dir, "fsck.fat -n " + Quote(volumeImage));
}

// mtools' name for a volume inside a whole-disk image.
inline std::string MtoolsDrive(const std::string& image, const diskimage::BuiltVolume& v) {
    return Quote(image + "@@" + std::to_string(uint64_t{v.place.startLba} * 512));
}

// Text of a code page (CP850 for short names, ISO-8859-1 for the builder's
// long names) as the UTF-8 of the host's file names.
inline std::string HostText(const std::string& text, const char* codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in = text, out(4 * text.size() + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    size_t done = iconv(cd, &from, &left, &to, &room);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return text;
    out.resize(out.size() - room);
    return out;
}

// The name mtools gives an entry on the host: its long name, else its short one.
inline std::string HostLeaf(const diskimage::WrittenEntry& e) {
    if (!e.longName.empty()) return HostText(e.longName, "ISO-8859-1");
    return HostText(e.path.substr(e.path.rfind('\\') + 1), "CP850");
}

// Copies the whole tree out with mcopy and compares every file with what the
// builder wrote (long names are what mtools stores on the host side).
inline void ExpectTreeReadsBack(const TempDir& dir, const std::string& image, const diskimage::BuiltVolume& v) {
    std::string out = dir.File(std::string("tree-") + v.letter);
    fs::create_directories(out);
    CommandResult r = Run(dir, "mcopy -s -n -i " + MtoolsDrive(image, v) + " '::/*' " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> hostName;  // builder path -> host path
    hostName["\\"] = out;
    size_t files = 0;
    for (const diskimage::WrittenEntry& e : v.entries) {
        if (e.deleted || e.path == "\\") continue;
        std::string host = hostName[e.parent] + "/" + HostLeaf(e);
        hostName[e.path] = host;
        if (e.directory) {
            EXPECT_TRUE(fs::is_directory(host)) << e.path;
            continue;
        }
        std::string bytes = ReadText(host);
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(data.size(), e.size) << e.path;
        EXPECT_EQ(diskimage::Crc32(data), e.crc32) << e.path;
        ++files;
    }
    EXPECT_GT(files, 0u);
}

// How many files of the builder's tree read back through mtools from the
// volume `drive` (an mtools drive name) with their size and checksum.
inline size_t IntactFiles(const TempDir& dir, const std::string& drive, const diskimage::BuiltVolume& v,
                          const std::string& tag) {
    std::string out = dir.File("intact-" + tag);
    fs::create_directories(out);
    Run(dir, "mcopy -s -n -i " + drive + " '::/*' " + Quote(out));
    std::map<std::string, std::string> hostName;
    hostName["\\"] = out;
    size_t intact = 0;
    for (const diskimage::WrittenEntry& e : v.entries) {
        if (e.deleted || e.path == "\\") continue;
        hostName[e.path] = hostName[e.parent] + "/" + HostLeaf(e);
        if (e.directory || !fs::is_regular_file(hostName[e.path])) continue;
        std::string bytes = ReadText(hostName[e.path]);
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        if (data.size() == e.size && diskimage::Crc32(data) == e.crc32) ++intact;
    }
    return intact;
}

// The intact files fsck.fat -a leaves on a copy of the volume file.
inline size_t IntactAfterFsckRepair(const TempDir& dir, const std::string& volumeImage,
                                    const diskimage::BuiltVolume& v) {
    const std::string copy = dir.File("fsck-a.img");
    Run(dir, "cp --sparse=always " + Quote(volumeImage) + " " + Quote(copy));
    Run(dir, "fsck.fat -a " + Quote(copy));
    return IntactFiles(dir, Quote(copy), v, "fsck-a");
}

}  // namespace oracle
