// The lost-chain scan over the entry width. A map of two bits per FAT
// entry notes what the tree reaches (the claim map's bit, in the first half
// of the block) and which unreached clusters another unreached one links to
// (a bit in the second half). The scan reads the two copies and the map a
// window at a time; every chain step claims a cluster not claimed before, so
// no walk is longer than the FAT has entries.
#include "fat/lost_chains.h"

#include <algorithm>
#include <array>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "fat/claim_map.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
#include "fat/fat_width.h"
#include "fat/file_chains.h"
#include "fat/relational_tables.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"

namespace {

LostChainObserver& Observer() {
    static LostChainObserver observer;
    return observer;
}

// Entries read at once from each copy and the map.
constexpr uint32_t kWindow = 1024;
// The mark of an unreached cluster that another unreached one links to.
constexpr uint32_t kLinkedTo = 1;
// Bytes of one window's bits in each half of the map.
constexpr uint32_t kWindowBitBytes = kWindow / 8;

template <class W>
class LostChainScan {
public:
    // With `keep`, each lost cluster the work copy still holds free is set
    // there as it lies, linked on to the next one kept, instead of counted.
    LostChainScan(AppRecord* app, LogicalDrive* d, bool keep) : app_(app), d_(d), keep_(keep) {
        const uint64_t entries = uint64_t(W::FatSectors(d)) * W::kEntriesPerSector;
        last_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(W::ClusterCount(d)) + 1u, entries - 1u));
        if (entries == 0) last_ = 0;
        // Each half a whole number of windows long, so a window's bits never
        // run past its half.
        halfBytes_ = static_cast<uint32_t>(std::min<uint64_t>((entries + kWindow - 1) / kWindow * kWindowBitBytes,
                                                              uint64_t(kMaxExtKb) * 512u));
        mapKb_ = 2 * halfBytes_ / 1024u + 1u;
    }
    ~LostChainScan() {
        if (map_) ReleaseExtBlock(app_, &map_);
    }

    void Collect(std::vector<LostChain>* into, uint32_t cap) {
        collect_ = into;
        cap_ = cap;
    }

    uint32_t Run(const RelationalTables* tables) {
        if (last_ < 2 || uint64_t(halfBytes_) * 8u < uint64_t(last_) + 1u) return 0;
        const int reserved = ReserveExtBlock(app_, mapKb_);
        if (reserved <= 0) {
            NoteExaminationGap(kGapMemory);
            return 0;
        }
        map_ = static_cast<uint16_t>(reserved);
        if (!MarkTree(tables->dirTable, tables->dirWritePos) || !MarkTree(tables->fileTable, tables->fileWritePos) ||
            !MarkLinkedTo() || !GroupChains(false) || !GroupChains(true)) {
            NoteExaminationGap(kGapMemory);
            return 0;
        }
        return found_ ? FatLostChains : 0;
    }

private:
    // Whether an entry holds a cluster in use: neither free nor bad.
    static bool InUse(uint32_t v) { return v != W::kFree && !W::IsBad(v); }

    // A cluster's slot as the scan reads it: its own number once claimed,
    // kLinkedTo when marked so, else 0.
    static uint32_t SlotValue(uint32_t c, bool claimed, bool linked) {
        return claimed ? c : linked ? kLinkedTo : 0;
    }
    uint32_t Slot(uint32_t c) {
        const int claimed = ClaimedInMap(app_, map_, c);
        uint8_t word[2] = {};
        if (claimed < 0 || MoveExt(app_, word, map_, 2, LinkedWordAt(c), FromExt) != 0) {
            failed_ = true;
            return 0;
        }
        return SlotValue(c, claimed == 1, (Get16(word, 0) >> (c % 16)) & 1);
    }
    // Claims c (v == c) or marks it linked to (v == kLinkedTo).
    void SetSlot(uint32_t c, uint32_t v) {
        if (v != kLinkedTo) {
            if (ClaimMapSlot(app_, map_, c, W::kEntryBytes) != 0) failed_ = true;
            return;
        }
        uint8_t word[2] = {};
        if (MoveExt(app_, word, map_, 2, LinkedWordAt(c), FromExt) != 0) failed_ = true;
        Put16(word, 0, static_cast<uint16_t>(Get16(word, 0) | 1u << (c % 16)));
        if (MoveExt(app_, word, map_, 2, LinkedWordAt(c), ToExt) != 0) failed_ = true;
    }
    uint32_t LinkedWordAt(uint32_t c) const { return halfBytes_ + c / 16 * 2; }
    // The link an unreached cluster goes on with: copy 1's where it holds the
    // cluster in use, else copy 2's.
    uint32_t Next(uint32_t c) {
        const uint32_t one = entries_.Get(c, PrimaryFat);
        return InUse(one) ? one : entries_.Get(c, SecondaryFat);
    }
    bool Inside(uint32_t c) const { return W::IsLink(c) && c <= last_; }

    // Claims every chain of a table's records from its first cluster to
    // where it ends or runs into a cluster claimed already. START's count
    // also claims where copy 2 goes on from the chain elsewhere: a file whose
    // chain copy 1 lost (copy 1 zeroed or cut) still leads to those clusters,
    // and STEP 2 rebuilds them into it. The rebuild's keeping pass claims by
    // copy 1 alone, so that it keeps every such cluster its FAT leaves free.
    bool MarkTree(uint16_t table, uint32_t bytes) {
        uint8_t record[kEntryRecordSize];
        for (uint32_t at = 0; table != 0 && at < bytes; at += kEntryRecordSize) {
            if (LoadRecord64(app_, record, table, at) != 0) return false;
            for (uint32_t c = W::FirstCluster(record); Inside(c) && ClaimCluster<W>(app_, map_, c) == 0;) {
                const uint32_t one = entries_.Get(c, PrimaryFat);
                if (!keep_) {
                    // Each step claims a cluster not claimed before: bounded by the FAT.
                    for (uint32_t two = entries_.Get(c, SecondaryFat);
                         two != one && Inside(two) && ClaimCluster<W>(app_, map_, two) == 0;)
                        two = entries_.Get(two, SecondaryFat);
                }
                c = one;
            }
        }
        return !failed_;
    }

    // Visits every cluster 2 to last_ that either copy holds in use with the
    // map's slot, a window of entries at a time.
    template <class Visit>
    bool ForEachInUse(Visit visit) {
        std::array<uint8_t, kWindow * 4> one{}, two{};
        std::array<uint8_t, kWindowBitBytes> claimed{}, linked{};
        const uint32_t fatSectors = W::FatSectors(d_);
        for (uint32_t base = 0; base <= last_ && !failed_; base += kWindow) {
            const uint32_t count = std::min(kWindow, last_ - base + 1u);
            const uint32_t bytes = count * W::kEntryBytes;
            const uint32_t at = base * W::kEntryBytes;
            if (MoveFatImage(app_, d_, one.data(), bytes, at + FatCopyOffset(fatSectors, PrimaryFat), FromExt) != 0 ||
                MoveFatImage(app_, d_, two.data(), bytes, at + FatCopyOffset(fatSectors, SecondaryFat), FromExt) != 0)
                return false;
            // A window both copies hold free has nothing in use.
            if (AllZeroBytes(one.data(), bytes) && AllZeroBytes(two.data(), bytes)) continue;
            if (MoveExt(app_, claimed.data(), map_, kWindowBitBytes, base / 8, FromExt) != 0 ||
                MoveExt(app_, linked.data(), map_, kWindowBitBytes, halfBytes_ + base / 8, FromExt) != 0)
                return false;
            for (uint32_t k = base < 2 ? 2 - base : 0; k < count; ++k) {
                const uint32_t off = k * W::kEntryBytes;
                if (InUse(W::Read(one.data() + off)) || InUse(W::Read(two.data() + off)))
                    visit(base + k, SlotValue(base + k, (claimed[k / 8] >> (k % 8)) & 1, (linked[k / 8] >> (k % 8)) & 1));
            }
        }
        return !failed_;
    }

    // Marks each unreached cluster that another unreached one links to: what
    // is left unmarked begins a chain.
    bool MarkLinkedTo() {
        return ForEachInUse([&](uint32_t c, uint32_t slot) {
            if (slot > kLinkedTo) return;
            const uint32_t next = Next(c);
            if (Inside(next) && next != c && Slot(next) <= kLinkedTo) SetSlot(next, kLinkedTo);
        });
    }

    // Follows the lost chain from `first`, claiming each cluster, and counts it.
    void TakeChain(uint32_t first) {
        found_ = true;
        if (keep_) return KeepChain(first);
        LostChain chain{first, 0, true};
        for (uint32_t c = first; Inside(c) && Slot(c) <= kLinkedTo && !failed_;) {
            const uint32_t one = entries_.Get(c, PrimaryFat);
            const uint32_t two = entries_.Get(c, SecondaryFat);
            if (!InUse(one) && !InUse(two)) break;
            SetSlot(c, c);
            ++chain.length;
            if (one != two) chain.copiesAgree = false;
            c = InUse(one) ? one : two;
        }
        if (d_->LostChains == 0) d_->FirstLostCluster = first;
        ++d_->LostChains;
        d_->LostClusters += chain.length;
        if (collect_ && collect_->size() < cap_) collect_->push_back(chain);
        if (Observer()) Observer()(d_, chain);
    }

    // Sets the lost chain from `first` in the work copy where it is free there:
    // a cluster the rebuild gave to the tree ends the part kept before it.
    void KeepChain(uint32_t first) {
        uint32_t kept = 0;
        for (uint32_t c = first; Inside(c) && Slot(c) <= kLinkedTo && !failed_;) {
            const uint32_t one = entries_.Get(c, PrimaryFat);
            const uint32_t two = entries_.Get(c, SecondaryFat);
            if (!InUse(one) && !InUse(two)) break;
            SetSlot(c, c);
            if (entries_.Get(c, WorkFat) != W::kFree) {
                kept = 0;
            } else {
                if (kept != 0 && SetFatEntry<W>(app_, d_, kept, c, WorkFat) != 0) failed_ = true;
                if (SetFatEntry<W>(app_, d_, c, W::kEoc, WorkFat) != 0) failed_ = true;
                kept = c;
            }
            c = InUse(one) ? one : two;
        }
    }

    // First the chains that begin somewhere; then, with `rings`, what is left
    // of chains that only link in a ring. The window's slot may be stale
    // where a chain just taken ran ahead of it: the slot is read again.
    bool GroupChains(bool rings) {
        const uint32_t start = rings ? kLinkedTo : 0;
        return ForEachInUse([&](uint32_t c, uint32_t slot) {
            if (slot == start && Slot(c) == start) TakeChain(c);
        });
    }

    AppRecord* app_;
    LogicalDrive* d_;
    FatEntryReader<W> entries_{app_, d_};
    uint32_t last_ = 0;
    uint32_t halfBytes_ = 0;  // bytes of each half of the map
    uint32_t mapKb_ = 0;
    uint16_t map_ = 0;
    bool keep_ = false;
    bool found_ = false;
    bool failed_ = false;
    std::vector<LostChain>* collect_ = nullptr;
    uint32_t cap_ = 0;
};

}  // namespace

void SetLostChainObserver(LostChainObserver observer) { Observer() = std::move(observer); }

template <class W>
uint32_t FindLostChains(AppRecord* app, LogicalDrive* drive, const RelationalTables* tables,
                        std::vector<LostChain>* collect, uint32_t cap) {
    if (!app || !drive || !tables || drive->FatImageHandle == 0) return 0;
    drive->LostChains = drive->LostClusters = drive->FirstLostCluster = 0;
    LostChainScan<W> scan(app, drive, false);
    scan.Collect(collect, cap);
    return scan.Run(tables);
}

template <class W>
int KeepLostChains(AppRecord* app, LogicalDrive* drive) {
    if (!app || !drive || drive->FatImageHandle == 0) return -1;
    RelationalTables* tables = nullptr;
    if (AllocGroup({Slot(tables, sizeof(RelationalTables))}) != 0) return -1;
    ExaminationWatch watch;
    int result = -1;
    if (W::BuildTables(app, drive, tables) == 0 && !tables->walkBoundReached) {
        LostChainScan<W> scan(app, drive, true);
        scan.Run(tables);
        if (watch.Gaps() == 0) result = 0;
    }
    ReleaseRelationalTables(app, tables);
    FreeGroup({tables});
    return result;
}

template uint32_t FindLostChains<Fat16Width>(AppRecord*, LogicalDrive*, const RelationalTables*,
                                             std::vector<LostChain>*, uint32_t);
template uint32_t FindLostChains<Fat32Width>(AppRecord*, LogicalDrive*, const RelationalTables*,
                                             std::vector<LostChain>*, uint32_t);
template int KeepLostChains<Fat16Width>(AppRecord*, LogicalDrive*);
template int KeepLostChains<Fat32Width>(AppRecord*, LogicalDrive*);
