#include "default_bus.h"

#include "memory_images.h"

namespace vsim {

BusDescription DefaultBusDescription() {
  BusDescription description;
  // Families without memory: the serial-number device and the temperature sensor,
  // which is in its alarm state so that an alarm search finds something.
  constexpr std::uint8_t kWithoutMemory[] = {0x01, 0x10};
  for (const FamilyGeometry* g = FamiliesBegin(); g != FamiliesEnd(); ++g) {
    const bool wanted = g->memoryKind != 0 || g->family == kWithoutMemory[0] || g->family == kWithoutMemory[1];
    if (!wanted) continue;
    DeviceSpec spec;
    // Serial numbers that differ in low and high bits, so that a search meets
    // discrepancies all along the ROM number.
    const std::uint64_t serial = 0x00A000000000ull | (std::uint64_t{g->family} << 24) | (std::uint64_t{g->family} << 4) | 1;
    spec.rom = MakeRom(g->family, serial);
    spec.alarm = g->family == 0x10;
    CompleteMemory(g, spec.memory);
    description.devices.push_back(std::move(spec));
  }
  return description;
}

}  // namespace vsim
