/*
 * Drives a simulated bus through two routes: library calls on a session, and the simulator's own
 * control entries, looked up by name in the driver module. Start must succeed before anything else
 * here works, and Fresh sees to that before it hands out the one shared bus. Devices are then
 * added and made current, and the traffic counters are read around the measured work and turned
 * into per-unit figures.
 */
#include "sim_bus.h"

#include <time.h>

#include <algorithm>

#include "dispatch/vesk32.h"
#include "library_start.h"
#include "platform/platform.h"

namespace vesk::bench {

namespace {
constexpr int kPortType = 8;
// Type 8 on port 3 gives the session handle (8 << 4) | 3 = 0x83.
constexpr int kPortNumber = 3;  // port 0 would start with the simulator's default bus
}  // namespace

template <class F>
F SimBus::Control(const char* name) const {
  return reinterpret_cast<F>(platform::LookupEntry(driver_, name));
}

bool SimBus::Start() {
  session_ = StartLibrary("sim_benchmark", kPortType, kPortNumber, VESK_BENCH_SIM_DRIVER);
  // The platform hands out the module the library loaded for the port type.
  driver_ = platform::LoadLibraryByName(VESK_BENCH_SIM_DRIVER);
  return session_ >= 0 && driver_ != nullptr && Control<VsimClearBusFunction>("VsimClearBus") != nullptr;
}

SimBus* SimBus::Fresh() {
  static SimBus bus;
  // Runs once per program, so a failed start is remembered and every later call returns null too.
  static const bool started = bus.Start();
  if (!started) return nullptr;
  LkVantorCom(bus.session_, 0, 0);
  if (bus.Control<VsimClearBusFunction>("VsimClearBus")(kPortNumber) != VSIM_OK) return nullptr;
  // Zeroing drops whatever the previous benchmark's library calls left in the buffer, which would
  // describe devices no longer on the port.
  bus.stateBuffer_.assign(VESK_STATE_BUFFER_SIZE, 0);
  return &bus;
}

int SimBus::AddDevice(int family, std::uint64_t serial) {
  return Control<VsimAddDeviceFunction>("VsimAddDevice")(kPortNumber, family, serial);
}

bool SimBus::MakeCurrent(int device) {
  unsigned char rom[8] = {};
  if (Control<VsimGetDeviceRomFunction>("VsimGetDeviceRom")(kPortNumber, device, rom) < 0) return false;
  short elements[8];
  // LkRom takes one short per ROM byte, so the eight bytes are widened first.
  std::copy(rom, rom + 8, elements);
  return LkRom(session_, stateBuffer(), elements) == 1;
}

VsimCounters SimBus::Counters() {
  VsimCounters counters{};
  Control<VsimGetCountersFunction>("VsimGetCounters")(kPortNumber, &counters);
  return counters;
}

void SimBus::ResetCounters() { Control<VsimResetCountersFunction>("VsimResetCounters")(kPortNumber); }

std::uint64_t ProcessCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2,000,000,005.
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

void ReportBusCost(benchmark::State& state, const VsimCounters& traffic, std::uint64_t cpuNanoseconds,
                   std::uint64_t units) {
  // Without a finished unit there is nothing to divide by, so no counters are reported.
  if (units == 0) return;
  const double n = static_cast<double>(units);
  const double slots = static_cast<double>(Slots(traffic));
  state.counters["slots"] = slots / n;
  state.counters["resets"] = static_cast<double>(Resets(traffic)) / n;
  state.counters["bus_us"] = static_cast<double>(traffic.bus_time_ns) / 1000.0 / n;
  // Divided by slots, not units: 50,000 ns over 200 slots is 250, however many devices shared
  // them. With no slots the counter is left out.
  if (slots > 0) state.counters["cpu_ns_per_slot"] = static_cast<double>(cpuNanoseconds) / slots;
}

}  // namespace vesk::bench
