// Standard bus timings used for the bus-time accounting (drivers/sim/README.md).
#pragma once

#include <cstdint>

namespace vsim::timing {

inline constexpr std::uint64_t kResetNormalNs = 960'000;    // 480 us low, 480 us presence window
inline constexpr std::uint64_t kResetOverdriveNs = 96'000;  // 48 us low, 48 us presence window
inline constexpr std::uint64_t kSlotNormalNs = 65'000;
inline constexpr std::uint64_t kSlotOverdriveNs = 10'000;
inline constexpr std::uint64_t kProgramPulseNs = 480'000;

}  // namespace vsim::timing
