// The cost of the dispatch: a forwarded primitive against a direct call into the
// driver, and LkCRC per byte.
#include <benchmark/benchmark.h>

#include <vector>

#include "dispatch/driver_table.h"
#include "dispatch/vesk32.h"
#include "library_start.h"

namespace {

constexpr int kPortType = 0;

// The null driver on port type 0, started once for the whole program.
int StartNullDriverSession() {
  static const int session = vesk::bench::StartLibrary("dispatch_benchmark", kPortType, 0, VESK_BENCH_NULL_DRIVER);
  return session;
}

void ForwardedTouchBit(benchmark::State& state) {
  const int session = StartNullDriverSession();
  if (session < 0) {
    state.SkipWithError("the null driver did not load");
    return;
  }
  short bit = 1;
  for (auto _ : state) {
    bit = LkTouchBit(session, static_cast<short>(bit & 1));
    benchmark::DoNotOptimize(bit);
  }
}
BENCHMARK(ForwardedTouchBit);

void DirectTouchBit(benchmark::State& state) {
  const int session = StartNullDriverSession();
  const auto entry = vesk::Entry<vesk::Slot::LkTouchBit>(kPortType);
  if (session < 0 || entry == nullptr) {
    state.SkipWithError("the null driver did not load");
    return;
  }
  short bit = 1;
  for (auto _ : state) {
    bit = entry(session, static_cast<short>(bit & 1));
    benchmark::DoNotOptimize(bit);
  }
}
BENCHMARK(DirectTouchBit);

void CrcPerByte(benchmark::State& state) {
  std::vector<unsigned char> data(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
  const short mode = static_cast<short>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LkCRC(static_cast<short>(data.size()), data.data(), 0, mode));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(CrcPerByte)->Args({1024, 0})->Args({1024, 1})->ArgNames({"bytes", "mode"});

}  // namespace

BENCHMARK_MAIN();
