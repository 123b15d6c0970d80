// The rules a clean partition chain must satisfy, applied to a built image:
// every entry agrees with its CHS fields, starts on a sector 1, ends at a
// track's end, and counts its relative sectors from the right reference
// (the disk start in the MBR; the sector's own cylinder for a logical drive;
// the outermost extended partition for a link).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/partition_layout.h"
#include "tools/disk_image/geometry.h"
#include "tools/disk_image/sector_image.h"

namespace oracle {

// Returns the number of partition sectors walked (at most 26).
inline int ExpectCleanChain(const diskimage::SectorImage& image, const diskimage::DiskGeometry& g) {
    uint32_t spc = g.SectorsPerCylinder();
    uint32_t chainCylinder = 0, extCylinder = 0;
    int walked = 0;
    for (int n = 0; n < 26; ++n) {
        ++walked;
        diskimage::SectorBytes s = image.Read(uint64_t{chainCylinder} * spc);
        EXPECT_EQ(s[510], 0x55);
        EXPECT_EQ(s[511], 0xAA);
        int next = -1;
        for (unsigned i = 0; i < 4; ++i) {
            const uint8_t* e = PartEntry(s.data(), i);
            bool empty = true;
            for (unsigned k = 0; k < 16; ++k) empty = empty && e[k] == 0;
            if (empty) continue;
            std::string where = "sector at cylinder " + std::to_string(chainCylinder) + " entry " + std::to_string(i);
            uint8_t id = e[kPeSystemId];
            EXPECT_TRUE(id == kIdFat16Small || id == kIdFat16 || id == kIdFat32 || id == kIdExtended) << where;
            uint16_t sw = Get16(e, kPeStartCylSec), ew = Get16(e, kPeEndCylSec);
            uint32_t sSec = sw & 0x3F, sCyl = ((sw << 2) & 0x300) | (sw >> 8);
            uint32_t eSec = ew & 0x3F, eCyl = ((ew << 2) & 0x300) | (ew >> 8);
            uint32_t start = sCyl * spc + e[kPeStartHead] * g.sectorsPerTrack + sSec - 1;
            uint32_t end = eCyl * spc + e[kPeEndHead] * g.sectorsPerTrack + eSec;
            uint32_t reference = id == kIdExtended ? extCylinder : chainCylinder;
            EXPECT_EQ(sSec, 1u) << where;
            EXPECT_EQ(eSec, g.sectorsPerTrack) << where;
            EXPECT_EQ(e[kPeEndHead], g.heads - 1) << where;
            EXPECT_LT(eCyl, g.cylinders) << where;
            EXPECT_EQ(Get32(e, kPeTotalSectors), end - start) << where;
            EXPECT_EQ(Get32(e, kPeRelativeSectors), start - reference * spc) << where;
            if (id == kIdExtended && next < 0) next = static_cast<int>(sCyl);
        }
        if (next < 0) break;
        if (n == 0) extCylinder = static_cast<uint32_t>(next);
        chainCylinder = static_cast<uint32_t>(next);
    }
    return walked;
}

}  // namespace oracle
