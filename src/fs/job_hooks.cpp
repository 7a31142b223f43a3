#include "fs/job_hooks.h"

namespace vesk::fs {

// No program jobs yet: nothing is ever pending, and nothing is diverted.

std::optional<std::uint8_t> JobPendingPacket(std::int32_t, std::uint8_t*, std::uint8_t, std::uint8_t*) {
  return std::nullopt;
}

bool JobTakesPacketWrite(std::int32_t, std::uint8_t*, std::uint8_t, const std::uint8_t*, std::uint8_t) {
  return false;
}

bool JobBitmap(std::int32_t, std::uint8_t*, std::uint8_t*) { return false; }

bool JobTakesBitmap(std::int32_t, std::uint8_t*, const std::uint8_t*) { return false; }

bool JobReleasesPage(std::int32_t, std::uint8_t*, std::uint8_t) { return false; }

}  // namespace vesk::fs
