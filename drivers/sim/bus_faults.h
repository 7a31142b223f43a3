// Bus-wide faults of one port, seeded and repeatable.
#pragma once

#include <cstdint>

namespace vsim {

// Counts as in DeviceFaults: 0 = not armed, -1 = every time, n > 0 = the next n.
struct BusFaults {
  int noPresence = 0;
  int resetAgain = 0;   // reset result 3
  int portShorted = 0;  // reset result 4
  bool portSetupFails = false;
  // A flipped slot: the slot with this index (0 = the next slot) is flipped.
  std::int64_t flipSlotIn = -1;
  // Flips at a rate: probability per million slots, from a seeded generator.
  std::uint32_t flipRatePpm = 0;
  std::uint32_t flipSeed = 0;
  std::uint64_t flipState = 0;
  // Power is lost when this many more slots have run (-1 = never).
  std::int64_t powerLossIn = -1;
  // Power is lost when this many more program pulses have programmed, just before the
  // next one (-1 = never): a cut placed between two pulses of a programming pass.
  std::int64_t powerLossInPulses = -1;
  bool powerLost = false;

  bool any() const {
    return noPresence != 0 || resetAgain != 0 || portShorted != 0 || portSetupFails || flipSlotIn >= 0 ||
           flipRatePpm != 0 || powerLossIn >= 0 || powerLossInPulses >= 0 || powerLost;
  }
  void SeedFlips(std::uint32_t seed) {
    flipSeed = seed;
    flipState = 0x9E3779B97F4A7C15ull ^ seed;
  }
  // True when the coming slot is to be flipped.
  bool NextSlotFlips();
  // True when power goes before the coming program pulse (and from then on).
  bool PulseCutsPower() {
    if (powerLossInPulses < 0 || powerLossInPulses-- != 0) return false;
    powerLost = true;
    return true;
  }
};

}  // namespace vsim
