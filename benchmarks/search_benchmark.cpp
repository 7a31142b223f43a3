// Enumerating a simulated bus of 1000 devices (and of one, where the simulator's
// wired-AND over the devices costs least) with LkFirst and LkNext, a full round
// per iteration: devices per second, the bus cost of a device and the CPU time
// per slot. The same round walked straight on the driver's primitives gives the
// simulator's own share of that CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dispatch/driver_table.h"
#include "dispatch/vesk32.h"
#include "sim_bus.h"

namespace {

using vesk::Slot;
using vesk::bench::SimBus;

constexpr std::uint8_t kSearchCommand = 0xF0;
// A pass: the search command, then per ROM bit the bit, its complement and the
// direction.
constexpr std::uint64_t kSlotsPerPass = 8 + 3 * 64;

// A fresh bus of that many devices of a few families with distinct serial numbers.
SimBus* BusOfDevices(int devices) {
  static const int kFamilies[] = {0x01, 0x10, 0x0C, 0x23};
  SimBus* bus = SimBus::Fresh();
  if (bus == nullptr) return nullptr;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(devices); ++i) {
    // An odd multiplier maps distinct numbers to distinct 48-bit serials.
    const std::uint64_t serial = ((i + 1) * 0x9E3779B97F4A7C15ull) & 0xFFFF'FFFF'FFFFull;
    if (bus->AddDevice(kFamilies[i % 4], serial) < 0) return nullptr;
  }
  return bus;
}

int Round(SimBus& bus) {
  int found = 0;
  for (short r = LkFirst(bus.session(), bus.stateBuffer()); r == 1; r = LkNext(bus.session(), bus.stateBuffer())) {
    ++found;
  }
  return found;
}

// A round with the counters read after every pass: true when it found every
// device and each pass cost one reset and kSlotsPerPass slots.
bool PassesCostOneResetAndTheirSlots(SimBus& bus, int devices) {
  int found = 0;
  bus.ResetCounters();
  for (short r = LkFirst(bus.session(), bus.stateBuffer()); r == 1; r = LkNext(bus.session(), bus.stateBuffer())) {
    const VsimCounters c = bus.Counters();
    if (vesk::bench::Resets(c) != 1 || vesk::bench::Slots(c) != kSlotsPerPass) return false;
    bus.ResetCounters();
    ++found;
  }
  return found == devices;
}

void EnumerateWithTheLibrary(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  SimBus* bus = BusOfDevices(devices);
  if (bus == nullptr) {
    state.SkipWithError("the simulated bus could not be built");
    return;
  }
  if (!PassesCostOneResetAndTheirSlots(*bus, devices)) {
    state.SkipWithError("a pass did not cost 1 reset and 8 + 192 slots, or a device was missed");
    return;
  }
  vesk::bench::MeasureBusCost(state, *bus, devices, [bus, devices] { return Round(*bus) == devices; });
  state.SetItemsProcessed(state.iterations() * devices);
}
BENCHMARK(EnumerateWithTheLibrary)->ArgName("devices")->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The driver's entries that a library pass calls.
struct Primitives {
  vesk::SlotFunction<Slot::LkValidSession> validSession;
  vesk::SlotFunction<Slot::LkPortSetup> portSetup;
  vesk::SlotFunction<Slot::LkTouchReset> reset;
  vesk::SlotFunction<Slot::LkTouchByte> byte;
  vesk::SlotFunction<Slot::LkTouchBit> bit;
};

// The search walk done here on the driver's primitives, with the library's
// choices at each bit (and so the same slots), but none of its checks, CRC or
// state buffer. The number of devices found.
int BareRound(const Primitives& p, int session) {
  std::uint64_t rom = 0;  // bit n - 1 holds ROM bit position n
  int lastDiscrepancy = 0;
  int found = 0;
  for (bool lastDevice = false; !lastDevice; ++found) {
    p.validSession(session);
    p.portSetup(session);
    if (p.reset(session) != 1) return found;
    p.byte(session, kSearchCommand);
    int lastZero = 0;
    for (int position = 1; position <= 64; ++position) {
      const int bit = p.bit(session, 1) & 1;
      const int complement = p.bit(session, 1) & 1;
      if (bit == 1 && complement == 1) return found;
      const std::uint64_t mask = std::uint64_t{1} << (position - 1);
      bool one = bit == 1;
      if (bit == complement) {
        one = position < lastDiscrepancy ? (rom & mask) != 0 : position == lastDiscrepancy;
        if (!one) lastZero = position;
      }
      rom = one ? rom | mask : rom & ~mask;
      p.bit(session, one ? 1 : 0);
    }
    lastDiscrepancy = lastZero;
    lastDevice = lastZero == 0;
  }
  return found;
}

void EnumerateOnTheDriverAlone(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  SimBus* bus = BusOfDevices(devices);
  if (bus == nullptr) {
    state.SkipWithError("the simulated bus could not be built");
    return;
  }
  const int type = vesk::PortTypeOf(bus->session());
  const Primitives p{vesk::Entry<Slot::LkValidSession>(type), vesk::Entry<Slot::LkPortSetup>(type),
                     vesk::Entry<Slot::LkTouchReset>(type), vesk::Entry<Slot::LkTouchByte>(type),
                     vesk::Entry<Slot::LkTouchBit>(type)};
  const int session = bus->session();
  vesk::bench::MeasureBusCost(state, *bus, devices, [&] { return BareRound(p, session) == devices; });
  state.SetItemsProcessed(state.iterations() * devices);
}
BENCHMARK(EnumerateOnTheDriverAlone)->ArgName("devices")->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
