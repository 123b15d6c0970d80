// The rescue header fields taken from a drive, the comparison of a file's
// header with the drive's before a restore, and opening the file on A:.
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fat/fat16_layout.h"
#include "fat/fat32_layout.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "platform/host_files.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_io.h"
#include "ui/screen.h"

namespace {

// One compared value: where it lies in the header, its width, its caption.
struct ComparedField {
    unsigned offset;
    unsigned width;  // 1, 2 or 4 bytes
    const char* caption;
};

// Table order is the order of the questions. Each width must match the Put call for that field in
// FillDriveRescueHeader, or neighbouring bytes would enter the comparison.
constexpr ComparedField kCompared[] = {
    {kRfHeads, 2, "DRIVE HEADS"},
    {kRfSectorsPerTrack, 2, "DRIVE SECTORS"},
    {kRfMaxCylinder, 2, "DRIVE CYLINDERS"},
    {kRfFatSectors, 4, "DRIVE TOTAL SECTORS PER FAT"},
    {kRfLetterIndex, 1, "PHYSICAL DRIVE ID"},
};

uint32_t FieldValue(const uint8_t* header, const ComparedField& f) {
    switch (f.width) {
    case 1: return Get8(header, f.offset);
    case 2: return Get16(header, f.offset);
    default: return Get32(header, f.offset);
    }
}

}  // namespace

// FAT32 leaves the 16-bit length field zero, so reading it there would give a FAT of no sectors.
uint32_t RescueSectorsPerFat(const LogicalDrive* drive) {
    if (drive->FileSystemType == FsFat32) return Get32(drive->BootArea, kBs32FatLength);
    return Get16(drive->BootArea, kBsFatLength16);
}

uint32_t RescueFatFirstSector(const LogicalDrive* drive) {
    return drive->FileSystemType == FsFat32 ? FatAreaSector32(drive) : FatAreaSector16(drive);
}

// An index read from one byte is 0 to 255 and cannot be confused with -1. The file closes itself
// on either return.
int RescueFileLetter() {
    RescueFile file = OpenRescueFile("rb");
    uint8_t header[kRfHeaderSize];
    if (!file || std::fread(header, 1, kRfHeaderSize, file.get()) != kRfHeaderSize) return -1;
    return Get8(header, kRfLetterIndex);
}

void FillDriveRescueHeader(const LogicalDrive* drive, uint8_t* header) {
    Put8(header, kRfLetterIndex, drive->LetterIndex);
    Put16(header, kRfHeads, drive->Physical.Heads);
    Put16(header, kRfSectorsPerTrack, drive->Physical.SectorsPerTrack);
    Put16(header, kRfMaxCylinder, drive->Physical.MaxCylinder);
    // Both FAT copies are counted: 250 sectors per FAT give n = 500.
    Put32(header, kRfFatSectors, 2u * RescueSectorsPerFat(drive));
}


int CompareRescueHeader(const uint8_t* fileHeader, const uint8_t* driveHeader) {
    for (const ComparedField& f : kCompared) {
        if (FieldValue(fileHeader, f) == FieldValue(driveHeader, f)) continue;
        // Zero means yes; the first other answer ends the comparison and later fields are not
        // asked about.
        if (ProcessGeneralMessages(kMsgGoOnAnyway, MsgAsk, YesSpotList(kMsgGoOnAnyway), {ArgStr(f.caption)}) != 0)
            return -1;
    }
    return 0;
}

namespace {
constexpr size_t kRescueBufferBytes = 64 * 1024;
}  // namespace

// Buffering is set straight after opening because setvbuf must precede the first read or write. A
// null file skips it and goes back to the caller to test.
RescueFile OpenRescueFile(const char* mode, const char* dosPath) {
    RescueFile file(host::OpenFloppyFile(dosPath, mode));
    // Fully buffered (the library picks the size; a save gathers its own
    // larger blocks).
    if (file) std::setvbuf(file.get(), nullptr, _IOFBF, kRescueBufferBytes);
    return file;
}
