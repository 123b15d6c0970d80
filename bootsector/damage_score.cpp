// Damage scoring (placeholder definitions until the tables land).
#include "bootsector/damage_score.h"

namespace {
constexpr DamageWeight kEmpty[] = {{0, -1}};
}
const DamageGroup DamageGroups[7] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
const int16_t BootScoreGroups[] = {0, 1, 2, -1};
const int16_t FatScoreGroups[] = {3, 4, 5, 6, -1};

int ScoreDamage(const DamageGroup*, const int16_t*, StatusWord*) { return 0; }
