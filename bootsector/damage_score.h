// Weighs a findings word into the verdict damaged (bit 30) or clean (bit 29).
#pragma once
#include <cstdint>

#include "app/app_record.h"

struct DamageWeight {
    uint32_t mask;
    int16_t weight;  // -1 ends a list
};
using DamageGroup = const DamageWeight*;

extern const DamageGroup DamageGroups[7];
extern const int16_t BootScoreGroups[];  // 0, 1, 2, -1
extern const int16_t FatScoreGroups[];   // 3, 4, 5, 6, -1

int ScoreDamage(const DamageGroup* groups, const int16_t* indexList, StatusWord* word);
