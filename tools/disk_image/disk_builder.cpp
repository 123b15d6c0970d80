// The whole test disk: partitions first, then each volume and its tree.
#include "tools/disk_image/disk_builder.h"

#include "core/partition_layout.h"
#include "tools/disk_image/build_error.h"

namespace diskimage {

// Turns a DiskPlan into one SectorImage holding the partition sectors and a formatted volume per
// plan entry. Partitions are placed first, because each volume takes its start sector, size and
// hidden-sector count from its place. Each volume then gets a tree, which WriteTree puts through a
// FatVolume before Finish stores the FAT and boot area. The layout, place and written entries are
// kept in the BuiltDisk, so the lookups here can later turn a drive letter, path or cluster number
// into a position.
uint64_t BuiltVolume::FatEntryByte(uint32_t cluster, unsigned copy) const {
    // Copies count from 1. Without this check, copy 0 would make `copy - 1` wrap below.
    if (copy < 1 || copy > layout.fatCount) throw BuildError("the volume has no FAT copy " + std::to_string(copy));
    // With a start at sector 63, 1 reserved sector and 200 sectors per FAT, copy 2 starts at 63 +
    // 1 + 200 = 264. FAT16 entry 5 then lies at byte 264 * 512 + 10 = 135178.
    uint64_t sector = place.startLba + layout.reservedSectors + uint64_t{copy - 1} * layout.fatLength;
    return sector * kSectorBytes + uint64_t{cluster} * FatEntryBytes();
}

const WrittenEntry* BuiltVolume::Find(const std::string& path) const {
    for (const WrittenEntry& e : entries) {
        // The match is exact, case included. The pointer goes into `entries` and lasts only while
        // that vector is unchanged.
        if (e.path == path) return &e;
    }
    return nullptr;
}

BuiltVolume& BuiltDisk::Volume(char letter) {
    for (BuiltVolume& v : volumes) {
        if (v.letter == letter) return v;
    }
    throw BuildError(std::string("there is no drive ") + letter + ":");
}

uint32_t CylindersForMegabytes(const DiskGeometry& g, uint32_t megabytes) {
    // One MB is 2048 sectors. At 16065 sectors per cylinder, 100 MB is 204800 sectors and rounds
    // up to 13 cylinders.
    uint64_t sectors = uint64_t{megabytes} * 2048;
    return static_cast<uint32_t>((sectors + g.SectorsPerCylinder() - 1) / g.SectorsPerCylinder());
}

BuiltDisk BuildDisk(const DiskPlan& plan) {
    CheckGeometry(plan.geometry);
    std::vector<PartitionRequest> requests;
    for (const VolumePlan& v : plan.volumes) {
        uint32_t sectors = v.cylinders * plan.geometry.SectorsPerCylinder() - plan.geometry.sectorsPerTrack;
        // The type follows the size less one track: with 16065 sectors per cylinder and 63 per
        // track, 4 cylinders give 64197 and kIdFat16Small, 5 give 80262 and kIdFat16.
        uint8_t id = IsFat32(v.kind) ? kIdFat32 : sectors < 65535 ? kIdFat16Small : kIdFat16;
        requests.push_back({v.cylinders, id});
    }
    BuiltDisk disk;
    disk.geometry = plan.geometry;
    disk.partitions = PlanPartitions(plan.geometry, requests);
    disk.image = SectorImage(plan.geometry.TotalSectors());
    WritePartitionSectors(disk.image, plan.geometry, disk.partitions);

    for (size_t i = 0; i < plan.volumes.size(); ++i) {
        const VolumePlan& vs = plan.volumes[i];
        const PartitionPlace& place = disk.partitions.places[i];
        VolumeParams params;
        params.kind = vs.kind;
        params.form = vs.form;
        params.totalSectors = place.sectorCount;
        params.hiddenSectors = place.relative;
        params.geometry = plan.geometry;
        params.label = vs.label;
        // Derived from the index alone, so rebuilding a plan repeats its serials while its volumes
        // differ from each other.
        params.serial = 0x2A5C0000u + static_cast<uint32_t>(i) * 0x1111u;
        params.allowUnhealthy = plan.allowUnhealthy;
        // Planned ahead only because the trees are sized by the cluster. The planners ignore the
        // label, so changing it below cannot alter the layout.
        VolumeLayout planned = IsFat32(vs.kind) ? PlanFat32(params) : PlanFat16(params);
        FileTree tree;
        switch (vs.tree) {
            case TreeKind::Standard: tree = StandardTestTree(planned.ClusterBytes(), vs.label); break;
            case TreeKind::Empty: tree = EmptyTree(vs.label); break;
            case TreeKind::Demo: tree = DemoTree(); break;
            case TreeKind::Custom: tree = vs.custom; break;
        }
        if (vs.laterNames) tree.root.push_back(LaterNamesDirectory(planned.ClusterBytes()));
        // A custom tree keeps the dates it came with.
        if (vs.tree != TreeKind::Custom) tree.dates = vs.dates;
        // The boot sector and the root entry carry the same label.
        if (!tree.volumeLabel.empty()) params.label = tree.volumeLabel;
        // FatVolume copies `params`, so the label must be final by now.
        FatVolume labelled(disk.image, place.startLba, params);
        BuiltVolume built;
        built.letter = static_cast<char>('C' + i);
        built.entries = WriteTree(labelled, tree);
        // Must follow WriteTree: it stores the FAT as it stands in memory, and on FAT32 the
        // free-cluster count too.
        labelled.Finish();
        built.params = params;
        built.layout = labelled.Layout();
        built.place = place;
        disk.volumes.push_back(std::move(built));
    }
    return disk;
}

}  // namespace diskimage
