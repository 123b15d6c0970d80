// Reading a rescue file in two passes, so that nothing is taken from it
// before all of it has been checked: the header first (for the questions),
// then its length and extension against the header's own FAT sector count,
// then every byte with the checksum, handed to the caller's sinks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

#include "rescue/rescue_file_layout.h"

// The shape of a file after its first two passes.
struct RescueShape {
    uint32_t fatSectors;   // n of the header
    bool hasExtension;
    uint16_t extraCount;   // k of the extension
    uint16_t version;      // of the extension; 0 without one
    unsigned extensionFixed;  // bytes of the extension before its records
};

// Reads the kRfHeaderSize bytes of the header; false when the file is shorter.
bool ReadRescueHeader(std::FILE* file, uint8_t* header);

// Checks the file's length against the header's n: either exactly the header
// and the FAT copies, or those followed by a whole extension of a known version.
// Fills `extension` (kRxExtras bytes; what an older version lacks is zero)
// when there is one. False otherwise.
bool ReadRescueShape(std::FILE* file, const uint8_t* header, uint8_t* extension, RescueShape& shape);

// Receives FAT sector i, or directory sector j with its absolute LBA; false
// stops the reading.
using FatSectorSink = std::function<bool(uint32_t i, const uint8_t* sector)>;
using ExtraSectorSink = std::function<bool(uint32_t j, uint32_t lba, const uint8_t* sector)>;

// Reads the FAT sectors and the directory sectors in file order and checks
// the extension's checksum over the whole file. 0; -1 when the file cannot
// be read or does not check; -2 when a sink said stop.
int ReadRescueBody(std::FILE* file, const uint8_t* header, const uint8_t* extension, const RescueShape& shape,
                   const FatSectorSink& fat, const ExtraSectorSink& extra);
