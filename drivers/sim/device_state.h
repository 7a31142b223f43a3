// What a simulated device carries besides its ROM number: its memory images and
// the faults it has been given. Both travel through bus files.
#pragma once

#include <cstdint>
#include <vector>

namespace vsim {

enum class Speed { Normal, Overdrive };

struct DeviceMemory {
  std::vector<std::uint8_t> data;    // page count x page length
  std::vector<std::uint8_t> status;  // status page count x 8 (EPROM kinds)
  std::vector<std::uint8_t> extra;   // 8 bytes per page (kinds 6 and 10)
};

struct StuckByte {
  bool statusMemory;
  std::uint32_t address;
};

// Faults of one device. Counts: 0 = not armed, -1 = every time, n > 0 = the next n.
struct DeviceFaults {
  int corruptCrc = 0;          // CRC bytes the device sends inverted
  int bitsPerPulse = 0;        // 0 = a pulse programs every bit it is given
  std::vector<StuckByte> stuckBytes;
  int dropAfterResets = 0;     // the device drops off at the n-th reset it hears
  int copyFailures = 0;        // scratchpad copies that do not complete

  bool any() const {
    return corruptCrc != 0 || bitsPerPulse != 0 || !stuckBytes.empty() || dropAfterResets != 0 || copyFailures != 0;
  }
};

// Uses one strike of a fault count; true when the fault strikes.
inline bool Strike(int& count) {
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

}  // namespace vsim
