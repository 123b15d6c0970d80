// The master boot record program: the 446 bytes of boot code written in
// front of the partition table of a rebuilt first disk.
#pragma once
#include <cstdint>
#include <span>

#include "core/partition_layout.h"

std::span<const uint8_t, kPartBootCodeSize> MasterBootCode();
