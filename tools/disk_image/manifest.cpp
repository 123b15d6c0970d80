// Writing the manifest text of a test disk.
#include "tools/disk_image/manifest.h"

#include <cstdio>
#include <fstream>

#include "tools/disk_image/build_error.h"

namespace diskimage {

// Writes the description of a built disk as text lines: geometry, then each volume followed by its
// directories and files, then damages and bad sectors. SaveManifest wraps WriteManifest with the
// file handling and error checks.
void WriteManifest(const BuiltDisk& disk, std::ostream& out) {
    out << "# test disk manifest\n";
    out << "geometry " << disk.geometry.cylinders << ' ' << disk.geometry.heads << ' '
        << disk.geometry.sectorsPerTrack << '\n';
    // Holds just the parts of bounded length. Paths go straight to the stream, since snprintf
    // would cut off a long one.
    char line[160];
    for (const BuiltVolume& v : disk.volumes) {
        std::snprintf(line, sizeof line, "volume %c: %s start=%u sectors=%u id=0x%02X spc=%u fat=%u clusters=%u\n",
                      v.letter, VolumeKindName(v.params.kind), v.place.startLba, v.place.sectorCount,
                      v.place.systemId, v.layout.sectorsPerCluster, v.layout.fatLength, v.layout.clusterCount);
        out << line;
        for (const WrittenEntry& e : v.entries) {
            // Deleted entries are not expected to be found on the disk, and the root is implied by
            // the volume line.
            if (e.deleted || e.path == "\\") continue;
            if (e.directory) {
                out << "dir " << v.letter << ':' << e.path << '\n';
            } else {
                std::snprintf(line, sizeof line, " size=%u crc32=%08x\n", e.size, e.crc32);
                out << "file " << v.letter << ':' << e.path << line;
            }
        }
    }
    for (const std::string& d : disk.damage) out << "damage " << d << '\n';
    for (uint64_t lba : disk.badSectors) out << "bad-sector 0:" << lba << '\n';
}

void SaveManifest(const BuiltDisk& disk, const std::string& path) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) throw BuildError("cannot create the manifest file " + path);
    WriteManifest(disk, out);
    // Pushes buffered text out so that a full disk shows in the check below; the destructor would
    // swallow that error.
    out.flush();
    if (!out) throw BuildError("cannot write the manifest file " + path);
}

}  // namespace diskimage
