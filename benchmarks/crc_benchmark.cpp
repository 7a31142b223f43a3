// The CRCs per byte: LkCRC, the slice-by-8 runs it uses against the byte-at-a-time
// loops, and a port's running CRC-16 fed one byte a call (a block lookup each)
// against a whole run fed at once, as the memory routines do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bus/crc.h"
#include "bus/crc_exports.h"
#include "bus/memory_selection.h"
#include "dispatch/vesk32.h"

namespace {

constexpr int kSession = 0x31;

std::vector<std::uint8_t> Data(std::size_t count) {
  std::vector<std::uint8_t> data(count);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return data;
}

void Bytes(benchmark::State& state) { state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0)); }

// mode VESK_CRC8 (0) or VESK_CRC16 (1), as LkCRC takes it.
void LkCrcPerByte(benchmark::State& state) {
  auto data = Data(static_cast<std::size_t>(state.range(0)));
  const short mode = static_cast<short>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(LkCRC(static_cast<short>(data.size()), data.data(), 0, mode));
  Bytes(state);
}
BENCHMARK(LkCrcPerByte)->Args({1024, VESK_CRC8})->Args({1024, VESK_CRC16})->ArgNames({"bytes", "mode"});

template <class Crc>
void Run(benchmark::State& state, Crc crc) {
  const auto data = Data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc(data.data(), data.size()));
  Bytes(state);
}

void Crc8SliceByEight(benchmark::State& s) { Run(s, [](auto* d, auto n) { return vesk::crc::Crc8(d, n); }); }
void Crc8ByteAtATime(benchmark::State& s) { Run(s, [](auto* d, auto n) { return vesk::crc::Crc8ByteAtATime(d, n); }); }
void Crc16SliceByEight(benchmark::State& s) { Run(s, [](auto* d, auto n) { return vesk::crc::Crc16(d, n); }); }
void Crc16ByteAtATime(benchmark::State& s) {
  Run(s, [](auto* d, auto n) { return vesk::crc::Crc16ByteAtATime(d, n); });
}
BENCHMARK(Crc8SliceByEight)->ArgName("bytes")->Arg(32)->Arg(1024);
BENCHMARK(Crc8ByteAtATime)->ArgName("bytes")->Arg(32)->Arg(1024);
BENCHMARK(Crc16SliceByEight)->ArgName("bytes")->Arg(32)->Arg(1024);
BENCHMARK(Crc16ByteAtATime)->ArgName("bytes")->Arg(32)->Arg(1024);

// A 32-byte page through the port's running CRC-16.
void RunningCrc16ByteByByte(benchmark::State& state) {
  std::vector<unsigned char> buffer(VESK_STATE_BUFFER_SIZE, 0);
  const auto data = Data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) crc = vesk::RunningCrc16(kSession, buffer.data(), byte);
    benchmark::DoNotOptimize(crc);
  }
  Bytes(state);
}
BENCHMARK(RunningCrc16ByteByByte)->ArgName("bytes")->Arg(32);

void RunningCrc16WholeRun(benchmark::State& state) {
  std::vector<unsigned char> buffer(VESK_STATE_BUFFER_SIZE, 0);
  const auto data = Data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vesk::FeedRunningCrc16(kSession, buffer.data(), data.data(), data.size()));
  Bytes(state);
}
BENCHMARK(RunningCrc16WholeRun)->ArgName("bytes")->Arg(32);

}  // namespace

BENCHMARK_MAIN();
