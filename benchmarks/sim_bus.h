// What the benchmarks on the simulated bus share: the library started once with
// the simulated bus driver on one port type, an emptied port rebuilt by each
// benchmark through the simulator's control entries (drivers/sim/vsim32.h), the
// process CPU clock, and the bus cost a benchmark reports from the counters.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/vsim32.h"

namespace vesk::bench {

class SimBus {
 public:
  // The program's one bus: the library and the session are started at the first
  // call. Each call empties the port, puts the port back to normal speed and gives
  // a zeroed state buffer. Null when the driver or the session cannot be had.
  static SimBus* Fresh();

  int session() const { return session_; }
  unsigned char* stateBuffer() { return stateBuffer_.data(); }

  // The device's index, or a negative simulator result.
  int AddDevice(int family, std::uint64_t serial);
  // Makes the device the session's current device (LkRom); false when refused.
  bool MakeCurrent(int device);
  VsimCounters Counters();
  void ResetCounters();

 private:
  SimBus() = default;
  bool Start();
  template <class F>
  F Control(const char* name) const;

  void* driver_ = nullptr;
  int session_ = -1;
  std::vector<unsigned char> stateBuffer_;
};

// CPU time of the whole process so far, in nanoseconds.
std::uint64_t ProcessCpuNanoseconds();

// Slots and resets at both speeds added up.
inline std::uint64_t Slots(const VsimCounters& c) { return c.slots_normal + c.slots_overdrive; }
inline std::uint64_t Resets(const VsimCounters& c) { return c.resets_normal + c.resets_overdrive; }

// Reports what the counted bus traffic and the CPU time come to per unit (a
// device, an operation): "slots", "resets", "bus_us" (the simulator's bus time) and
// "cpu_ns_per_slot" (the process CPU time over the slots).
void ReportBusCost(benchmark::State& state, const VsimCounters& traffic, std::uint64_t cpuNanoseconds,
                   std::uint64_t units);

// Times the operation (true when it succeeded) once per iteration, from zeroed
// counters, and reports its bus cost per unit, unitsPerIteration units to an
// operation. A failed operation ends the run with an error.
template <class Operation>
void MeasureBusCost(benchmark::State& state, SimBus& bus, std::uint64_t unitsPerIteration, Operation operation) {
  bus.ResetCounters();
  const std::uint64_t cpuStart = ProcessCpuNanoseconds();
  for (auto _ : state) {
    if (!operation()) {
      state.SkipWithError("the operation failed");
      return;
    }
  }
  const std::uint64_t cpu = ProcessCpuNanoseconds() - cpuStart;
  ReportBusCost(state, bus.Counters(), cpu, state.iterations() * unitsPerIteration);
}

}  // namespace vesk::bench
