// The memory routines on a simulated family 0x0C device (256 pages of NVRAM,
// overdrive-capable): a 508-byte packet read and written, and all 256 pages read
// as one-page packets chained on the device's read stream. Each runs at normal
// speed (argument 0) and with automatic overdrive (argument 1).
#include <benchmark/benchmark.h>

#include <vector>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "sim_bus.h"

namespace {

using vesk::bench::SimBus;

constexpr int kFamily = 0x0C;
constexpr short kPages = 256;
constexpr short kPacketLength = VESK_MAX_PACKET;  // 16 pages with its length bytes and CRC
constexpr short kOnePagePacket = 29;              // with its length byte and CRC a whole page

std::vector<unsigned char> Data(int length) {
  std::vector<unsigned char> data(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7 + 3);
  return data;
}

short WritePacket(SimBus& bus, short page, std::vector<unsigned char>& data) {
  return LkWritePacket(bus.session(), bus.stateBuffer(), page, data.data(), static_cast<short>(data.size()));
}

short ReadPacket(SimBus& bus, short page, unsigned char* buffer) {
  return LkReadPacket(bus.session(), bus.stateBuffer(), page, buffer, kPacketLength);
}

// A fresh bus with one current 0x0C device, automatic overdrive as the argument
// says. Null (and the run skipped) when that cannot be had.
SimBus* DeviceBus(benchmark::State& state) {
  SimBus* bus = SimBus::Fresh();
  if (bus == nullptr || !bus->MakeCurrent(bus->AddDevice(kFamily, 0x000C0C01)) ||
      LkAutoOverDrive(bus->session(), bus->stateBuffer(), static_cast<short>(state.range(0))) != 1) {
    state.SkipWithError("no simulated device");
    return nullptr;
  }
  return bus;
}

// Runs the operation once untimed, which at overdrive also switches port and
// device, then measures it. With automatic overdrive, traffic at normal speed
// during the measurement fails the run.
template <class Operation>
void Measure(benchmark::State& state, SimBus& bus, Operation operation) {
  if (!operation()) {
    state.SkipWithError("the operation failed");
    return;
  }
  vesk::bench::MeasureBusCost(state, bus, 1, operation);
  const VsimCounters c = bus.Counters();
  if (state.range(0) == 1 && c.resets_normal + c.slots_normal != 0) {
    state.SkipWithError("traffic at normal speed with automatic overdrive");
  }
}

void ReadPacket508(benchmark::State& state) {
  SimBus* bus = DeviceBus(state);
  auto data = Data(kPacketLength);
  if (bus == nullptr || WritePacket(*bus, 0, data) != kPacketLength) return;
  std::vector<unsigned char> buffer(kPacketLength);
  Measure(state, *bus, [&] { return ReadPacket(*bus, 0, buffer.data()) == kPacketLength; });
}
BENCHMARK(ReadPacket508)->ArgName("overdrive")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void WritePacket508(benchmark::State& state) {
  SimBus* bus = DeviceBus(state);
  if (bus == nullptr) return;
  auto data = Data(kPacketLength);
  Measure(state, *bus, [&] { return WritePacket(*bus, 0, data) == kPacketLength; });
}
BENCHMARK(WritePacket508)->ArgName("overdrive")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every page holds a one-page packet; with the port's sequential-read flag set,
// each read after the first clocks the stream on with no reset and no command.
void ReadAll256Pages(benchmark::State& state) {
  SimBus* bus = DeviceBus(state);
  if (bus == nullptr) return;
  auto data = Data(kOnePagePacket);
  for (short page = 0; page < kPages; ++page) {
    if (WritePacket(*bus, page, data) != kOnePagePacket) {
      state.SkipWithError("the pages could not be written");
      return;
    }
  }
  vesk::GetPortBlock(bus->session(), bus->stateBuffer()).setSequentialRead(1);
  std::vector<unsigned char> buffer(kPacketLength);
  Measure(state, *bus, [&] {
    for (short page = 0; page < kPages; ++page) {
      if (ReadPacket(*bus, page, buffer.data()) != kOnePagePacket) return false;
    }
    return true;
  });
}
BENCHMARK(ReadAll256Pages)->ArgName("overdrive")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
