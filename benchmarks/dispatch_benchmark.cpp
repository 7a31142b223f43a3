// The cost of the dispatch: a forwarded primitive against a direct call into the
// driver.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
