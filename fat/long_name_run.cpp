// The long-name run of a directory, followed one entry at a time.
#include "fat/long_name_run.h"

#include "core/dir_entry_layout.h"
#include "fat/dir_entry.h"

uint8_t ShortNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (unsigned i = 0; i < kDeNameSize + kDeExtSize; ++i)
        sum = static_cast<uint8_t>(((sum & 1u) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

unsigned LongNameRun::Orphan() {
    for (unsigned k = 0; k < count_; ++k) orphans_[k] = slots_[k];
    const unsigned n = count_;
    count_ = 0;
    expect_ = 0;
    return n;
}

unsigned LongNameRun::Feed(const uint8_t* e, uint32_t index) {
    ownCount_ = 0;
    if (e[kDeName] == kDeDeleted || e[kDeName] == kDeEndOfDirectory) return Orphan();
    if (IsLongNameSlot(e)) {
        const uint8_t id = e[kLfnId];
        const uint8_t seq = id & kLfnSequenceMask;
        unsigned orphaned = 0;
        if (id & kLfnLastSlot) {
            orphaned = Orphan();  // a new run begins: what was before is no one's
            if (seq == 0 || seq > kMaxSlots) {
                orphans_[orphaned++] = index;
                return orphaned;
            }
            checksum_ = e[kLfnChecksum];
        } else if (count_ == 0 || seq != expect_ || e[kLfnChecksum] != checksum_) {
            orphaned = Orphan();
            orphans_[orphaned++] = index;
            return orphaned;
        }
        slots_[count_++] = index;
        expect_ = static_cast<uint8_t>(seq - 1);
        return orphaned;
    }
    // An entry: its slots are whole (down to slot 1) and carry its checksum.
    if (count_ == 0) return 0;
    if (expect_ != 0 || ShortNameChecksum(e + kDeName) != checksum_ || (e[kDeAttr] & kAttrVolume) ||
        e[kDeName] == kDeDot)
        return Orphan();
    for (unsigned k = 0; k < count_; ++k) own_[k] = slots_[k];
    ownCount_ = count_;
    count_ = 0;
    return 0;
}

unsigned LongNameRun::End() { return Orphan(); }
