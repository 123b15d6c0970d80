// What the lowest layers could not do for the checks of an examination:
// memory refused, a sector that did not read, a sector past the disk's CHS
// reach, a walk bound met. Each layer notes what it meets where it meets
// it; an examination watches its own run, so that a check skipped or cut
// short on the way is never taken for one that saw everything.
#pragma once
#include <cstdint>

constexpr uint32_t kGapMemory = 0x1;      // an allocation or a reserve was refused
constexpr uint32_t kGapUnreadable = 0x2;  // a sector read failed
constexpr uint32_t kGapPastReach = 0x4;   // a read lay past the last sector CHS can address
constexpr uint32_t kGapBound = 0x8;       // a walk stopped at one of its bounds

// ORs `gaps` into the innermost watch open; nothing when none is.
void NoteExaminationGap(uint32_t gaps);

// The gaps noted while the watch lives, its inner watches' included. Watches
// nest: an outer one sees what an inner one saw once the inner one closes.
class ExaminationWatch {
public:
    ExaminationWatch();
    ~ExaminationWatch();
    ExaminationWatch(const ExaminationWatch&) = delete;
    ExaminationWatch& operator=(const ExaminationWatch&) = delete;

    uint32_t Gaps() const { return gaps_; }

private:
    friend void NoteExaminationGap(uint32_t gaps);
    ExaminationWatch* outer_;
    uint32_t gaps_ = 0;
};
