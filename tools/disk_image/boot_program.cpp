// Bytes of the volume boot program, assembled from volume_boot.asm.
#include "tools/disk_image/boot_program.h"

#include "volume_boot.inc"

namespace diskimage {

std::span<const uint8_t> VolumeBootProgram() {
    return {reinterpret_cast<const uint8_t*>(volume_boot), sizeof(volume_boot)};
}

}  // namespace diskimage
