// A logical drive's DOS letter: C: to Z: in letter order; the drives after Z:
// are examined and listed, but have no letter and are never found by one.
#pragma once
#include <cstdint>
#include <string>

#include "core/app_record.h"

constexpr uint8_t kFirstLetterIndex = 2;   // C:
constexpr uint8_t kLastLetterIndex = 25;   // Z:
constexpr uint8_t kNoLetterIndex = 0xFF;   // a drive past Z:
constexpr const char* kNoLetterText = "no letter: past Z:";

// The letter index of the n-th drive in letter order (0 = C:).
constexpr uint8_t LetterIndexInOrder(unsigned n) {
    return n <= unsigned(kLastLetterIndex - kFirstLetterIndex) ? uint8_t(kFirstLetterIndex + n) : kNoLetterIndex;
}

inline bool HasDriveLetter(const LogicalDrive* d) { return d && d->LetterIndex <= kLastLetterIndex; }

// The letter shown in a message about the drive; '?' for one without a letter.
inline char DriveLetter(const LogicalDrive* d) { return HasDriveLetter(d) ? char('A' + d->LetterIndex) : '?'; }

// "C:", or the words that say the drive has none.
inline std::string DriveLetterText(const LogicalDrive* d) {
    return HasDriveLetter(d) ? std::string(1, DriveLetter(d)) + ":" : std::string(kNoLetterText);
}
