// A writer's area is read at every place a volume may start before anything
// is written over it, so that a drive laid out in the wrong place never
// destroys a volume that lies there.
#include "fat/write_guard.h"

#include "core/app_record.h"
#include "core/drive_letter.h"
#include "disk/volume_place.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

bool AreaHoldsOtherVolume(LogicalDrive* drive, uint32_t first, uint32_t count) {
    uint32_t volume = 0;
    if (FatVolumeInArea(drive, first, count, &volume) != 0) return true;
    if (volume == 0) return false;
    ProcessGeneralMessages(kMsgWouldDestroyVolume, MsgWait, nullptr,
                           {ArgChar(DriveLetter(drive)), ArgLong(volume)});
    return true;
}
