// The rescue file's passes: header, shape, body with its checksum.
#include "rescue/rescue_read.h"

#include <climits>
#include <cstring>

#include "core/byte_order.h"
#include "rescue/rescue_checksum.h"

namespace {

bool ReadAll(std::FILE* file, uint8_t* data, size_t size) { return std::fread(data, 1, size, file) == size; }

bool SeekTo(std::FILE* file, uint64_t offset) {
    // The offset is tested before the cast because fseek takes a long: where long has 32 bits, a
    // large FAT count in the header could otherwise wrap to a wrong position.
    return offset <= uint64_t(LONG_MAX) && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// The file's length in bytes, or -1.
int64_t FileLength(std::FILE* file) {
    // This leaves the file at its end, so a caller must seek before it reads again.
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    return length < 0 ? -1 : int64_t(length);
}

}  // namespace

bool ReadRescueHeader(std::FILE* file, uint8_t* header) {
    return file && SeekTo(file, 0) && ReadAll(file, header, kRfHeaderSize);
}

bool ReadRescueShape(std::FILE* file, const uint8_t* header, uint8_t* extension, RescueShape& shape) {
    shape = {Get32(header, kRfFatSectors), false, 0, 0, 0};
    const int64_t length = FileLength(file);
    if (length < 0) return false;
    // The header and both FAT copies, the whole of a file without extension.
    const uint64_t baseLength = uint64_t(kRfHeaderSize) + uint64_t(kRfFatSectorSize) * shape.fatSectors;
    // `extension` is not touched on this path, so a caller must look at `hasExtension` before
    // using it.
    if (uint64_t(length) == baseLength) return true;
    // The shortest extension (one of version 1) first, then the rest of a
    // newer one; bytes a version does not have stay zero.
    const unsigned shortest = kRxExtrasNoFingerprint;
    if (uint64_t(length) < baseLength + shortest + kRxChecksumSize) return false;
    std::memset(extension, 0, kRxExtras);
    if (!SeekTo(file, baseLength) || !ReadAll(file, extension, shortest)) return false;
    if (!BytesEqual(extension, kRxSignatureAt, kRxSignature, sizeof kRxSignature)) return false;
    const uint16_t version = Get16(extension, kRxVersion);
    if (version != kRxVersionNumber && version != kRxVersionNoFingerprint) return false;
    const unsigned fixed = RxExtrasAt(version);
    if (uint64_t(length) < baseLength + fixed + kRxChecksumSize) return false;
    // Reads on from where the shortest part ended. When the version adds nothing, this is a read
    // of zero bytes, which succeeds.
    if (!ReadAll(file, extension + shortest, fixed - shortest)) return false;
    const uint16_t k = Get16(extension, kRxExtraCount);
    if (k > kRxMaxExtras) return false;
    // The length must match exactly: with k = 3, one byte more or less than three records and the
    // checksum is refused.
    if (uint64_t(length) != baseLength + fixed + kRxChecksumSize + uint64_t(kRxExtraSize) * k) return false;
    if (version == kRxVersionNumber && Get16(extension, kRxFpCount) > kRxFpMaxSectors) return false;
    shape.hasExtension = true;
    shape.extraCount = k;
    shape.version = version;
    shape.extensionFixed = fixed;
    return true;
}

int ReadRescueBody(std::FILE* file, const uint8_t* header, const uint8_t* extension, const RescueShape& shape,
                   const FatSectorSink& fat, const ExtraSectorSink& extra) {
    // One buffer serves both loops, so a sink must copy what it wants to keep before it returns.
    uint8_t record[kRxExtraSize];
    if (!SeekTo(file, kRfHeaderSize)) return -1;
    // The sum starts from the caller's copy of the header, which must still be as it was read.
    uint32_t crc = CrcUpdate(kCrcStart, header, kRfHeaderSize);
    for (uint32_t i = 0; i < shape.fatSectors; ++i) {
        if (!ReadAll(file, record, kRfFatSectorSize)) return -1;
        crc = CrcUpdate(crc, record, kRfFatSectorSize);
        // The sink gets each sector before the checksum is known, so the caller must be able to
        // drop everything on a nonzero result.
        if (!fat(i, record)) return -2;
    }
    // Without an extension there is no checksum, and 0 says only that every FAT sector was read
    // and accepted.
    if (!shape.hasExtension) return 0;
    crc = CrcUpdate(crc, extension, shape.extensionFixed);
    // The extension was summed from memory, so its bytes in the file are skipped.
    if (!SeekTo(file, uint64_t(kRfHeaderSize) + uint64_t(kRfFatSectorSize) * shape.fatSectors + shape.extensionFixed))
        return -1;
    for (uint32_t j = 0; j < shape.extraCount; ++j) {
        if (!ReadAll(file, record, kRxExtraSize)) return -1;
        crc = CrcUpdate(crc, record, kRxExtraSize);
        if (!extra(j, Get32(record, kRxExtraLba), record + kRxExtraData)) return -2;
    }
    uint8_t stored[kRxChecksumSize];
    if (!ReadAll(file, stored, kRxChecksumSize)) return -1;
    return Get32(stored, 0) == CrcFinish(crc) ? 0 : -1;
}
