// make-test-disk: builds a raw test disk image (sparse) and its manifest.
//
//   make-test-disk --geometry C/H/S --partition KIND:SIZE[:TREE[:SHAPE]] ...
//                  [--damage NAME[:DRIVE[:ARG]]] ... [--allow-unhealthy]
//                  [--manifest FILE] OUTPUT.img
//
// KIND is fat16-dos5, fat16-win95a, fat16-win95b or fat32; SIZE is a number
// of cylinders ("300c") or megabytes ("150M"); TREE is standard (default),
// empty, demo or wide-DxF (D directories of F small files each); SHAPE is a
// comma-separated list of reserved=N, root=N, fat+=N (sectors per FAT beyond
// the rule's), fats=N, dates=YYYY-YYYY or dates=YYYY-now, later-names. The
// first partition is the primary one (C:), every further
// one a logical drive in the extended partition (D:, E:, ...).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/disk_image/build_error.h"
#include "tools/disk_image/damage.h"
#include "tools/disk_image/disk_builder.h"
#include "tools/disk_image/manifest.h"

using namespace diskimage;

namespace {

// Turns the command line into a DiskPlan, builds the disk in memory, applies the damages in
// command-line order and saves the image, then the manifest if one was asked for. Partition texts
// are collected first and parsed after the option loop, because a size in megabytes needs the
// geometry, which may come later on the line. Split and Number do the low-level parsing for main
// and ParseShape. Bad input is reported by throwing BuildError, which main turns into a message
// and exit status 1.
void Usage() {
    std::fprintf(stderr,
                 "usage: make-test-disk --geometry C/H/S --partition KIND:SIZE[:TREE] ...\n"
                 "                      [--damage NAME[:DRIVE[:ARG]]] ... [--allow-unhealthy]\n"
                 "                      [--manifest FILE] OUTPUT.img\n"
                 "  KIND: fat16-dos5 fat16-win95a fat16-win95b fat32\n"
                 "  SIZE: cylinders (300c) or megabytes (150M); TREE: standard empty demo wide-DxF\n"
                 "  SHAPE: reserved=N,root=N,fat+=N,fats=N,dates=YYYY-YYYY|YYYY-now,later-names\n"
                 "  damage kinds:\n");
    for (const DamageKindInfo& d : kDamageKinds) std::fprintf(stderr, "    %-32s %s\n", d.name, d.summary);
}

// Keeps empty pieces and returns at least one, so callers may read element 0 unchecked: "a::b"
// gives "a", "", "b", and an empty string gives one empty piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        // On the last piece `at` is npos; the count is then larger than what is left and substr
        // stops at the end of the string.
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

uint32_t Number(const std::string& text, const std::string& what) {
    // Nine digits at most, so the value stays below 2^32 and stoul cannot throw out_of_range,
    // which main's handler for BuildError would not catch. The digit test also turns away signs
    // and spaces, which stoul would accept.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        throw BuildError("\"" + text + "\" is not a number for " + what);
    }
    return static_cast<uint32_t>(std::stoul(text));
}

// The later-day shapes of one --partition: "reserved=8,dates=2001-now".
void ParseShape(const std::string& text, VolumePlan& v) {
    // Items are applied from left to right, so a repeated key overrides the earlier one. An empty
    // item, as after a trailing comma, ends in the "unknown shape" error.
    for (const std::string& item : Split(text, ',')) {
        size_t eq = item.find('=');
        // Without '=' eq is npos: the whole item becomes the key and the value stays empty, so a
        // bare "reserved" is refused by Number.
        std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "reserved") {
            v.form.reservedSectors = Number(value, key);
        } else if (key == "root") {
            v.form.rootEntries = Number(value, key);
        } else if (key == "fat+") {
            v.form.extraFatSectors = Number(value, key);
        } else if (key == "fats") {
            v.form.fatCount = Number(value, key);
        } else if (key == "dates") {
            auto years = Split(value, '-');
            if (years.size() != 2) throw BuildError("dates takes YYYY-YYYY or YYYY-now");
            v.dates.firstYear = static_cast<uint16_t>(Number(years[0], key));
            // 0 stands for the current year; Stamp in tree_writer.cpp resolves it when the entries
            // are written.
            v.dates.lastYear = years[1] == "now" ? 0 : static_cast<uint16_t>(Number(years[1], key));
        } else if (key == "later-names" && value.empty()) {
            v.laterNames = true;
        } else {
            throw BuildError("unknown shape \"" + item + "\"");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        DiskPlan plan;
        std::vector<std::string> partitions;
        std::vector<DamageRequest> damage;
        std::string output, manifest;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Takes the argument after the current option and advances i, so the loop does not see
            // that argument as an option of its own. It captures by reference because it has to
            // move the loop's counter.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw BuildError(a + " needs a value");
                return argv[++i];
            };
            if (a == "--geometry") {
                auto p = Split(value(), '/');
                if (p.size() != 3) throw BuildError("--geometry takes C/H/S");
                plan.geometry = {Number(p[0], "cylinders"), Number(p[1], "heads"), Number(p[2], "sectors")};
            } else if (a == "--partition") {
                partitions.push_back(value());
            } else if (a == "--damage") {
                auto p = Split(value(), ':');
                DamageRequest d;
                d.kind = p[0];
                // An empty drive field, as in NAME::ARG, keeps the default drive of DamageRequest
                // while still letting an argument follow.
                if (p.size() > 1 && !p[1].empty()) d.drive = static_cast<char>(std::toupper(p[1][0]));
                if (p.size() > 2) d.argument = p[2];
                damage.push_back(d);
            } else if (a == "--allow-unhealthy") {
                plan.allowUnhealthy = true;
            } else if (a == "--manifest") {
                manifest = value();
            } else if (a == "--help") {
                Usage();
                return 0;
            } else if (!a.empty() && a[0] != '-' && output.empty()) {
                output = a;
            } else {
                Usage();
                return 1;
            }
        }
        // The geometry starts out as all zeros, so zero cylinders also catches a missing
        // --geometry.
        if (output.empty() || partitions.empty() || plan.geometry.cylinders == 0) {
            Usage();
            return 1;
        }
        // Has to come before the loop below, which hands the geometry to CylindersForMegabytes.
        CheckGeometry(plan.geometry);
        for (const std::string& text : partitions) {
            auto p = Split(text, ':');
            VolumePlan v;
            if (p.size() < 2 || !ParseVolumeKind(p[0], &v.kind)) throw BuildError("bad --partition " + text);
            std::string size = p[1];
            // back() is undefined on an empty string; unit 0 sends an empty size to the "needs the
            // unit" error instead.
            char unit = size.empty() ? 0 : size.back();
            if (unit == 'c' || unit == 'C') {
                v.cylinders = Number(size.substr(0, size.size() - 1), "cylinders");
            } else if (unit == 'M' || unit == 'm') {
                v.cylinders = CylindersForMegabytes(plan.geometry, Number(size.substr(0, size.size() - 1), "MB"));
            } else {
                throw BuildError("partition size \"" + size + "\" needs the unit c or M");
            }
            if (p.size() > 2) {
                if (p[2] == "standard") v.tree = TreeKind::Standard;
                else if (p[2] == "empty") v.tree = TreeKind::Empty;
                else if (p[2] == "demo") v.tree = TreeKind::Demo;
                else if (p[2].rfind("wide-", 0) == 0 && p[2].find('x') != std::string::npos) {
                    // "wide-20x50" leaves "20x50" with x at 2, giving 20 directories of 50 files.
                    // The prefix itself has no 'x', so the one found by the test above is in dims.
                    // A second 'x' would end up in the file count and be refused by Number.
                    const std::string dims = p[2].substr(5);
                    const size_t x = dims.find('x');
                    v.tree = TreeKind::Custom;
                    v.custom = WideTree(Number(dims.substr(0, x), "directories"),
                                        Number(dims.substr(x + 1), "files"), v.label);
                }
                else throw BuildError("unknown tree \"" + p[2] + "\"");
            }
            if (p.size() > 3) ParseShape(p[3], v);
            plan.volumes.push_back(v);
        }
        BuiltDisk disk = BuildDisk(plan);
        // Each request works on the disk as the previous ones left it, so the order of the
        // --damage options can matter.
        for (const DamageRequest& d : damage) {
            DamageResult r = ApplyDamage(disk, d);
            std::printf("damage %s\n", r.description.c_str());
            // A raw image has no way to mark a sector unreadable, so these are printed as options
            // for whoever runs the platform.
            for (uint64_t lba : r.badSectors) {
                std::printf("give the platform: --bad-sector 0:%llu\n", static_cast<unsigned long long>(lba));
            }
        }
        // Saved before the manifest: if writing the manifest fails, the image file is already in
        // place although the exit status is 1.
        disk.image.SaveToFile(output);
        if (!manifest.empty()) SaveManifest(disk, manifest);
        return 0;
    } catch (const BuildError& e) {
        std::fprintf(stderr, "make-test-disk: %s\n", e.what());
        return 1;
    }
}
