// START's FAT examination of a drive of either width: the head entries of
// both copies, the copies compared sector by sector with the second copy's
// place, and every file's chain against the directory tree.
#pragma once
#include <cstdint>

struct LogicalDrive;

// Loads the image, runs the three examinations and releases it again; the
// findings bits, FatNotExamined when the examination does not fit the
// extended memory, or FatReadFailed when the image cannot be had (the
// failure has been reported: without the FAT no test can say anything).
// A check skipped or cut short on the way (memory refused, a sector that
// did not read, a partition past the CHS reach, a walk bound) adds
// FatExaminedInPart with its reasons.
// `whileLoaded`, when given, runs on the drive after the checks, before the
// image is released (a width's own check of what the image holds).
template <class W>
uint32_t AnalyseFat(LogicalDrive* drive, void (*whileLoaded)(LogicalDrive*) = nullptr);
template <class W>
void CheckFatHeads(LogicalDrive* drive, uint32_t* findings);
// FatReadFailed without an image: every move would fail, once per sector.
template <class W>
void CompareFatCopies(LogicalDrive* drive, uint32_t* findings);
