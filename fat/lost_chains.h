// Lost chains: clusters a FAT copy marks in use that no chain of the tree
// reaches, grouped into chains, for START's check of either width.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct AppRecord;
struct LogicalDrive;
struct RelationalTables;

// One lost chain: its first cluster, its length in clusters and whether the
// two copies link it alike.
struct LostChain {
    uint32_t first;
    uint32_t length;
    bool copiesAgree;
};
// Told each lost chain as it is found (the report lists them); an empty
// function stops the notes.
using LostChainObserver = std::function<void(const LogicalDrive* drive, const LostChain& chain)>;
void SetLostChainObserver(LostChainObserver observer);

// Marks every cluster the chains of the tables' directories and files reach
// in the primary copy, then groups what either copy holds in use beyond
// them into chains: counts and the first chain go to the drive record.
// FatLostChains when there is one; 0 when none or when the claim map
// cannot be had (the examination is then in part).
// With `collect`, the first `cap` chains are also kept there in the order
// found.
template <class W>
uint32_t FindLostChains(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables,
                        std::vector<LostChain>* collect = nullptr, uint32_t cap = 0);

// For the STEP 2 rebuild: walks the tree again as START did and sets every
// lost chain into the work copy where the rebuild left its clusters free,
// so that nothing the tree no longer reaches is freed. -1 when the tree or
// the map cannot be had in full (the rebuild then stops).
template <class W>
int KeepLostChains(AppRecord* app, LogicalDrive* drive);
