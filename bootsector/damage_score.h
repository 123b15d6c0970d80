// Weighs a findings word into the verdict damaged (bit 30) or clean (bit 29).
#pragma once
#include <cstdint>

#include "core/app_record.h"

struct DamageWeight {
    uint32_t mask;
    int16_t weight;  // -1 ends a list
};
using DamageGroup = const DamageWeight*;

constexpr int kDamageGroupCount = 7;
extern const DamageGroup DamageGroups[kDamageGroupCount];
extern const int16_t BootScoreGroups[];  // 0, 1, 2, -1
extern const int16_t FatScoreGroups[];   // 3, 4, 5, 6, -1

// Sets bit 30 when the weighted sum over the listed groups is not 0, else
// bit 29 (clearing a stale 29); every other bit stays. Returns 0.
int ScoreDamage(const DamageGroup* groups, const int16_t* indexList, StatusWord* word);
