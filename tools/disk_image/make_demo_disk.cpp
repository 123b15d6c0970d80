// make-demo-disk: the demo drive for the wizard. A 16-head, 63-sector disk
// of about 400 MB with one FAT16 drive C: (Windows 95 boot sector) holding a
// real-looking tree, then damaged the way the wizard finds and repairs: the
// partition table zeroed and the first FAT copy zeroed (the second intact).
// Deterministic: the same bytes on every run.
//
//   make-demo-disk OUTPUT.img    (also writes OUTPUT.img.manifest)
#include <cstdio>
#include <string>

#include "tools/disk_image/build_error.h"
#include "tools/disk_image/damage.h"
#include "tools/disk_image/disk_builder.h"
#include "tools/disk_image/manifest.h"

using namespace diskimage;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-disk OUTPUT.img\n");
        return 1;
    }
    try {
        DiskPlan plan;
        // 16 heads: what a BIOS reports for a disk of this size, so the
        // geometry is the same when the zeroed table cannot tell it.
        plan.geometry = {812, 16, 63};
        VolumePlan c;
        c.kind = VolumeKind::Fat16Win95A;
        c.cylinders = plan.geometry.cylinders;
        c.tree = TreeKind::Demo;
        plan.volumes.push_back(c);
        BuiltDisk disk = BuildDisk(plan);
        ApplyDamage(disk, {"fat1-zeroed", 'C', ""});
        ApplyDamage(disk, {"zero-partition-table", 'C', ""});
        std::string output = argv[1];
        disk.image.SaveToFile(output);
        SaveManifest(disk, output + ".manifest");
        std::printf("demo disk %s: %u/%u/%u, drive C: with its partition table and first FAT zeroed\n",
                    output.c_str(), plan.geometry.cylinders, plan.geometry.heads, plan.geometry.sectorsPerTrack);
        return 0;
    } catch (const BuildError& e) {
        std::fprintf(stderr, "make-demo-disk: %s\n", e.what());
        return 1;
    }
}
