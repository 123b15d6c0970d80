// Master boot record and extended partition chain of a test disk.
#include "tools/disk_image/partition_writer.h"

#include <string>

#include "core/partition_layout.h"
#include "tools/disk_image/build_error.h"

namespace diskimage {

// Plans where the partitions go and writes the sectors that describe them. PlanPartitions lays the
// requests end to end in whole cylinders and records each place; WritePartitionSectors then turns
// that layout into the MBR and one extended partition sector per logical drive, using
// FillPartitionEntry for each entry. The layout has to come from the same geometry that is used
// for writing, as LBAs and cylinder numbers are both taken from it.
PartitionLayout PlanPartitions(const DiskGeometry& g, const std::vector<PartitionRequest>& requests) {
    CheckGeometry(g);
    if (requests.empty()) throw BuildError("a disk needs at least one partition");
    // One primary plus 23 logical drives use up the letters C: to Z:.
    if (requests.size() > 24) throw BuildError("at most 23 logical drives are built");
    PartitionLayout layout;
    uint32_t spc = g.SectorsPerCylinder();
    uint32_t cylinder = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const PartitionRequest& r = requests[i];
        if (r.cylinders == 0) throw BuildError("partition " + std::to_string(i + 1) + " has no cylinders");
        PartitionPlace p;
        p.firstCylinder = cylinder;
        p.cylinders = r.cylinders;
        // The first track of each partition's cylinders is kept for its partition sector. With 16
        // heads and 63 sectors (1008 per cylinder), a logical drive of 200 cylinders from cylinder
        // 300 has its table at 302400, starts at 302463 and holds 200 * 1008 - 63 = 201537
        // sectors.
        p.tableLba = cylinder * spc;
        p.startLba = p.tableLba + g.sectorsPerTrack;
        p.sectorCount = r.cylinders * spc - g.sectorsPerTrack;
        // The primary counts from the disk's start, a logical drive from its
        // own extended partition sector.
        p.relative = i == 0 ? p.startLba : g.sectorsPerTrack;
        p.systemId = r.systemId;
        p.logical = i > 0;
        cylinder += r.cylinders;
        if (cylinder > g.cylinders) {
            throw BuildError("the partitions need " + std::to_string(cylinder) + " cylinders, the disk has " +
                             std::to_string(g.cylinders));
        }
        layout.places.push_back(p);
    }
    if (requests.size() > 1) {
        // The extended partition ends with the last logical drive, not with the disk, so cylinders
        // left over stay outside it.
        layout.extendedFirstCylinder = layout.places[1].firstCylinder;
        layout.extendedCylinders = cylinder - layout.extendedFirstCylinder;
    }
    return layout;
}

void FillPartitionEntry(uint8_t* entry, const DiskGeometry& g, uint8_t systemId, uint32_t startLba,
                        uint32_t count, uint32_t relative, bool active) {
    Put8(entry, kPeBootIndicator, active ? kBootActive : 0);
    PutEntryChs(entry, kPeStartHead, kPeStartCylSec, g, startLba);
    Put8(entry, kPeSystemId, systemId);
    // The end address is inclusive, hence the minus 1; count must therefore be at least 1.
    PutEntryChs(entry, kPeEndHead, kPeEndCylSec, g, startLba + count - 1);
    Put32(entry, kPeRelativeSectors, relative);
    Put32(entry, kPeTotalSectors, count);
}

void WritePartitionSectors(SectorImage& image, const DiskGeometry& g, const PartitionLayout& layout) {
    uint32_t spc = g.SectorsPerCylinder();
    // Starts zeroed, so the boot code area and the unused entries stay empty.
    SectorBytes mbr{};
    const PartitionPlace& primary = layout.places.front();
    FillPartitionEntry(PartEntry(mbr.data(), 0), g, primary.systemId, primary.startLba, primary.sectorCount,
                       primary.relative, true);
    // 0 without an extended partition; it is used just where logical drives exist.
    uint32_t extStart = layout.extendedFirstCylinder * spc;
    if (layout.extendedCylinders > 0) {
        FillPartitionEntry(PartEntry(mbr.data(), 1), g, kIdExtended, extStart, layout.extendedCylinders * spc,
                           extStart, false);
    }
    mbr[kPartSignatureOffset] = 0x55;
    mbr[kPartSignatureOffset + 1] = 0xAA;
    image.Write(0, mbr);

    for (size_t i = 1; i < layout.places.size(); ++i) {
        const PartitionPlace& p = layout.places[i];
        SectorBytes ebr{};
        FillPartitionEntry(PartEntry(ebr.data(), 0), g, p.systemId, p.startLba, p.sectorCount, p.relative,
                           false);
        // The last sector of the chain gets no link; its zeroed second entry ends the chain.
        if (i + 1 < layout.places.size()) {
            // The link to the next extended partition sector counts from the
            // start of the outermost extended partition.
            const PartitionPlace& next = layout.places[i + 1];
            // With the extended partition at cylinder 300 and the next drive at 500, the link's
            // relative field is 200 * 1008 = 201600. Its count includes the next drive's table
            // track.
            FillPartitionEntry(PartEntry(ebr.data(), 1), g, kIdExtended, next.tableLba, next.cylinders * spc,
                               next.tableLba - extStart, false);
        }
        ebr[kPartSignatureOffset] = 0x55;
        ebr[kPartSignatureOffset + 1] = 0xAA;
        image.Write(p.tableLba, ebr);
    }
}

}  // namespace diskimage
