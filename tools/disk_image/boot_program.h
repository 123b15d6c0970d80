// The boot program placed in every volume boot sector the builder makes: it
// says the disk holds no operating system, waits for a key and reboots.
// Position-independent, so the same bytes serve every jump target.
#pragma once
#include <cstdint>
#include <span>

namespace diskimage {

std::span<const uint8_t> VolumeBootProgram();

}  // namespace diskimage
