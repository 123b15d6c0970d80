// The long-name slots before an entry, read in directory order: whether
// they belong to the entry after them (a run that ends in slot 1 and whose
// checksum is the entry's), and the checksum of an 8.3 name.
#pragma once
#include <cstdint>

// The checksum long-name slots carry of the 11 name bytes of their entry.
uint8_t ShortNameChecksum(const uint8_t* name11);

// Follows the slots of a directory one entry at a time. A slot that does
// not go on from the one before it, or an entry they do not belong to,
// leaves slots that belong to no entry: `Orphans` then gives how many,
// and the caller removes them before the next entry is fed.
class LongNameRun {
public:
    static constexpr unsigned kMaxSlots = 20;  // 255 characters, 13 a slot

    // Feeds entry `index` of the directory (a live entry, a slot, or a
    // deleted one). Returns the count of slots orphaned by it (0 for none);
    // their indexes are OrphanIndex(0..count-1) until the next Feed.
    unsigned Feed(const uint8_t* entry, uint32_t index);
    // After the directory's last entry: the slots left with no entry.
    unsigned End();
    uint32_t OrphanIndex(unsigned k) const { return orphans_[k]; }
    // Whether the last live entry fed had its slots before it, and where.
    unsigned OwnSlots() const { return ownCount_; }
    uint32_t OwnSlotIndex(unsigned k) const { return own_[k]; }

private:
    unsigned Orphan();
    uint32_t slots_[kMaxSlots] = {};
    unsigned count_ = 0;
    uint8_t checksum_ = 0;
    uint8_t expect_ = 0;  // the sequence number the next slot must carry
    uint32_t orphans_[kMaxSlots] = {};
    uint32_t own_[kMaxSlots] = {};
    unsigned ownCount_ = 0;
};
