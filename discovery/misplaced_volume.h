// A partition whose first sector holds no volume while a FAT volume begins a
// little way inside it: the table was laid out again over a volume it does
// not describe (a disk partitioned anew without formatting, a table rebuilt
// one track in). A boot sector and FAT rebuilt at the partition's start
// would put a second, empty layout in front of that volume.
#pragma once
#include <cstdint>

struct LogicalDrive;

// The disk sector where a FAT volume begins inside the drive's partition,
// past its start, when the partition's own first sectors hold neither a
// boot sector nor a FAT's head; 0 otherwise (also when nothing could be
// read or no buffer was had: the drive is then judged as before).
uint32_t VolumeInsidePartition(LogicalDrive* drive);

// START's word for such a drive: message 85 names the volume, the working
// partition sector goes back to the one found, nothing is pending, and the
// drive is not examined.
void LeaveMisplacedDriveAlone(LogicalDrive* drive, uint32_t volumeLba);
