// A fuzzed boot area behind a fuzzed partition entry: type detection, the
// boot-sector checks, their scoring and, when damaged, the rebuild (which
// reads the FAT that follows for its FSInfo figures).
#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "fuzz/fuzz_machine.h"

namespace {

// Input: 4 bytes of answers, the 16-byte partition entry, then the boot area
// and the sectors after it (at most kMaxVolumeBytes).
constexpr size_t kHeader = 4 + kPartEntrySize;
constexpr size_t kMaxVolumeBytes = 64 * 512;
constexpr host::Geometry kGeometry{128, 16, 63};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    fuzz::InitMachine();

    uint8_t mbr[kSectorSize] = {};
    std::memcpy(PartEntry(mbr, 0), data + 4, kPartEntrySize);
    mbr[kPartSignatureOffset] = 0x55;
    mbr[kPartSignatureOffset + 1] = 0xAA;
    // The boot area goes where the entry's start points in CHS, as the
    // program reads it.
    const uint8_t* e = PartEntry(mbr, 0);
    const uint16_t cs = Get16(e, kPeStartCylSec);
    const uint64_t cylinder = (cs >> 8) | ((cs & 0xC0) << 2);
    const uint64_t sector = (cs & 0x3F) ? (cs & 0x3F) : 1;
    const uint64_t start = (cylinder * kGeometry.heads + Get8(e, kPeStartHead)) * kGeometry.sectors + sector - 1;
    const fuzz::SectorPatch patches[] = {{0, mbr, kSectorSize},
                                         {start, data + kHeader, std::min(size - kHeader, kMaxVolumeBytes)}};
    fuzz::AttachSectors(kGeometry, patches);
    fuzz::BeginRun(Get32(data, 0));

    LogicalDrive* d = fuzz::AddDriveOfMasterRecord(kGeometry);
    fuzz::RunGuarded([d] { fuzz::CheckBootOfDrive(d); });
    fuzz::EndRun();
    return 0;
}
