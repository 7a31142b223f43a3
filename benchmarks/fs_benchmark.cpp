// The file system on a simulated family 0x0C device (256 pages of NVRAM): what
// `vesk put` and `vesk cat` of a 2 KB file cost, as each run of the tool meets the
// device (an empty page cache). Put is LkCreateFile and LkWriteFile of /BIG.1 (the
// delete that makes room again is not counted); cat is LkOpenFile, LkReadFile and
// LkCloseFile. Each at normal speed (argument 0) and with automatic overdrive (1).
#include <benchmark/benchmark.h>

#include <vector>

#include "dispatch/vesk32.h"
#include "fs/core/page_cache.h"
#include "sim_bus.h"

namespace {

using vesk::bench::SimBus;

constexpr int kFamily = 0x0C;
constexpr short kFileLength = 2048;

std::vector<unsigned char> Entry() {
  std::vector<unsigned char> entry(VESK_FILE_ENTRY_SIZE, 0);
  entry[0] = 'B';
  entry[1] = 'I';
  entry[2] = 'G';
  entry[3] = ' ';
  entry[4] = 1;
  return entry;
}

SimBus* FormattedBus(benchmark::State& state) {
  SimBus* bus = SimBus::Fresh();
  if (bus == nullptr || !bus->MakeCurrent(bus->AddDevice(kFamily, 0x000C0F01)) ||
      LkAutoOverDrive(bus->session(), bus->stateBuffer(), static_cast<short>(state.range(0))) != 1 ||
      LkFormat(bus->session(), bus->stateBuffer()) != 1) {
    state.SkipWithError("no formatted simulated device");
    return nullptr;
  }
  return bus;
}

bool Put(SimBus& bus, std::vector<unsigned char>& data) {
  auto entry = Entry();
  short allowance = 0;
  const short h = LkCreateFile(bus.session(), bus.stateBuffer(), &allowance, entry.data());
  return h >= 0 && LkWriteFile(bus.session(), bus.stateBuffer(), h, data.data(), kFileLength) == kFileLength;
}

bool Delete(SimBus& bus) {
  auto entry = Entry();
  return LkDeleteFile(bus.session(), bus.stateBuffer(), entry.data()) == 1;
}

bool Cat(SimBus& bus, std::vector<unsigned char>& buffer) {
  auto entry = Entry();
  const short h = LkOpenFile(bus.session(), bus.stateBuffer(), entry.data());
  if (h < 0) return false;
  const short r = LkReadFile(bus.session(), bus.stateBuffer(), h, buffer.data(), static_cast<short>(buffer.size()));
  LkCloseFile(bus.session(), bus.stateBuffer(), h);
  return r == kFileLength;
}

VsimCounters Minus(const VsimCounters& a, const VsimCounters& b) {
  VsimCounters d{};
  d.resets_normal = a.resets_normal - b.resets_normal;
  d.resets_overdrive = a.resets_overdrive - b.resets_overdrive;
  d.slots_normal = a.slots_normal - b.slots_normal;
  d.slots_overdrive = a.slots_overdrive - b.slots_overdrive;
  d.bus_time_ns = a.bus_time_ns - b.bus_time_ns;
  return d;
}

void Add(VsimCounters& total, const VsimCounters& d) {
  total.resets_normal += d.resets_normal;
  total.resets_overdrive += d.resets_overdrive;
  total.slots_normal += d.slots_normal;
  total.slots_overdrive += d.slots_overdrive;
  total.bus_time_ns += d.bus_time_ns;
}

// Times `operation` alone, each time from an empty page cache, with `between`
// (untimed, uncounted) after it.
template <class Operation, class Between>
void MeasureFromColdCache(benchmark::State& state, SimBus& bus, Operation operation, Between between) {
  VsimCounters traffic{};
  std::uint64_t cpu = 0;
  for (auto _ : state) {
    vesk::fs::ResetPageCache();
    const VsimCounters before = bus.Counters();
    const std::uint64_t start = vesk::bench::ProcessCpuNanoseconds();
    const bool done = operation();
    cpu += vesk::bench::ProcessCpuNanoseconds() - start;
    Add(traffic, Minus(bus.Counters(), before));
    state.PauseTiming();
    const bool ready = between();
    state.ResumeTiming();
    if (!done || !ready) {
      state.SkipWithError("the operation failed");
      return;
    }
  }
  vesk::bench::ReportBusCost(state, traffic, cpu, state.iterations());
}

void PutFile2K(benchmark::State& state) {
  SimBus* bus = FormattedBus(state);
  if (bus == nullptr) return;
  std::vector<unsigned char> data(kFileLength);
  for (int i = 0; i < kFileLength; ++i) data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 13);
  // Once untimed, so that port and device are at the chosen speed.
  if (!Put(*bus, data) || !Delete(*bus)) {
    state.SkipWithError("put failed");
    return;
  }
  MeasureFromColdCache(state, *bus, [&] { return Put(*bus, data); }, [&] { return Delete(*bus); });
}
BENCHMARK(PutFile2K)->ArgName("overdrive")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void CatFile2K(benchmark::State& state) {
  SimBus* bus = FormattedBus(state);
  if (bus == nullptr) return;
  std::vector<unsigned char> data(kFileLength, 0x5A);
  std::vector<unsigned char> buffer(kFileLength);
  if (!Put(*bus, data) || !Cat(*bus, buffer)) {
    state.SkipWithError("cat failed");
    return;
  }
  MeasureFromColdCache(state, *bus, [&] { return Cat(*bus, buffer); }, [] { return true; });
}
BENCHMARK(CatFile2K)->ArgName("overdrive")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
