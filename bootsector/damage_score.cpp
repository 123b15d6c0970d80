// Damage scoring: weighs the finding bits of a status word by a fixed table
// of groups and turns the sum into the verdict damaged or clean.
#include "bootsector/damage_score.h"

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// The boot area as a whole: unreadable, trailers, system names, marker, FSInfo.
constexpr DamageWeight kGroup0[] = {{Bit(0), 80},  {Bit(14), 80}, {Bit(15), 80}, {Bit(16), 80},
                                    {Bit(17), 80}, {Bit(18), 20}, {Bit(19), 20}, {Bit(20), 20},
                                    {Bit(21), 40}, {Bit(22), 40}, {0, -1}};
// The BPB's fixed values: jump, bytes per sector, FATs, media, drive number,
// extended signature, label.
constexpr DamageWeight kGroup1[] = {{Bit(1), 20},  {Bit(2), 20},  {Bit(6), 20},  {Bit(7), 20},
                                    {Bit(11), 20}, {Bit(12), 20}, {Bit(13), 80}, {0, -1}};
// The geometry: reserved sectors, cluster size, track, heads, backup, FAT size.
constexpr DamageWeight kGroup2[] = {{Bit(3), 20},  {Bit(4), 40},  {Bit(5), 40},  {Bit(8), 20}, {Bit(9), 20},
                                    {Bit(10), 20}, {Bit(23), 20}, {Bit(24), 40}, {0, -1}};
// FAT findings.
constexpr DamageWeight kGroup3[] = {{Bit(0), 80}, {Bit(1), 80}, {Bit(2), 20}, {Bit(3), 80},
                                    {Bit(4), 20}, {Bit(5), 80}, {Bit(6), 20}, {0, -1}};
constexpr DamageWeight kGroup4[] = {{Bit(9), 80}, {0, -1}};
constexpr DamageWeight kGroup5[] = {{Bit(7), 80}, {Bit(8), 80}, {0, -1}};
constexpr DamageWeight kGroup6[] = {{Bit(10), 40}, {Bit(11), 40}, {Bit(12), 40}, {Bit(13), 40},
                                    {Bit(14), 40}, {Bit(15), 40}, {Bit(22), 40}, {Bit(23), 40},
                                    {Bit(24), 40}, {Bit(25), 40}, {Bit(26), 40}, {Bit(27), 40}, {0, -1}};

// Bounds for the walks: no index list or group is longer than this.
constexpr int kMaxListLength = 64;

}  // namespace

const DamageGroup DamageGroups[kDamageGroupCount] = {kGroup0, kGroup1, kGroup2, kGroup3, kGroup4, kGroup5, kGroup6};
const int16_t BootScoreGroups[] = {0, 1, 2, -1};
const int16_t FatScoreGroups[] = {3, 4, 5, 6, -1};

int ScoreDamage(const DamageGroup* groups, const int16_t* indexList, StatusWord* word) {
    const StatusWord found = *word;
    uint16_t sum = 0;
    for (int i = 0; i < kMaxListLength && indexList[i] != -1; ++i) {
        const int16_t g = indexList[i];
        if (g < 0 || g >= kDamageGroupCount) continue;
        const DamageWeight* records = groups[g];
        for (int r = 0; r < kMaxListLength && records[r].weight != -1; ++r)
            if (found & records[r].mask) sum = static_cast<uint16_t>(sum + records[r].weight);
    }
    StatusWord result = found & ~StatusClean;
    result |= (sum != 0) ? StatusDamaged : StatusClean;
    *word = result;
    return 0;
}
