// START's look at a FAT32 drive's FSInfo figures: the free count and the
// next-free hint against copy 1 of the FAT as it was read. Wrong figures are
// a note, never damage: STEP 5 sets them whenever it writes a FAT32.
#pragma once

struct LogicalDrive;

// Fills the drive's FsInfo fields while its FAT image is loaded and its two
// copies agree. Nothing is checked without a sound FSInfo sector in the
// boot area as found, or when the image cannot be counted. An unknown figure (0xFFFFFFFF) is not wrong;
// a hint is wrong only when it names no cluster of the volume, since writers
// leave it on a cluster in use as a place to start looking.
void CheckFsInfoFigures(LogicalDrive* drive);
