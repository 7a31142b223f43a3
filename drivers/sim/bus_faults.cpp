#include "bus_faults.h"

namespace vsim {

bool BusFaults::NextSlotFlips() {
  bool flip = false;
  if (flipSlotIn >= 0) {
    if (flipSlotIn == 0) flip = true;
    --flipSlotIn;
  }
  if (flipRatePpm != 0) {
    // splitmix64: a small generator whose sequence depends on the seed alone.
    flipState += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = flipState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (z % 1'000'000 < flipRatePpm) flip = true;
  }
  return flip;
}

}  // namespace vsim
