// The scripted test driver as a device that answers memory commands: the test
// builds the bytes the device sends back (echoes, CRCs, data) and queues them,
// then looks at what went over the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus/crc.h"
#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"
#include "support/scripted_driver/script_control.h"

namespace vesk::testing {

using Bytes = std::vector<int>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 0x55 and the ROM number: the selection at the head of a block.
inline Bytes MatchRom(const Rom& rom) {
  Bytes bytes = {0x55};
  bytes.insert(bytes.end(), rom.begin(), rom.end());
  return bytes;
}

inline std::vector<std::uint8_t> Octets(const Bytes& bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); }

// The one's complement of the CRC-16 of the bytes from the seed, low byte first:
// what a device sends after them.
inline Bytes Crc16Answer(const Bytes& bytes, std::uint16_t seed = 0) {
  const auto o = Octets(bytes);
  const std::uint16_t crc = static_cast<std::uint16_t>(~crc::Crc16(o.data(), o.size(), seed));
  return {crc & 0xFF, crc >> 8};
}
inline Bytes Crc8Answer(const Bytes& bytes, std::uint8_t seed = 0) {
  const auto o = Octets(bytes);
  return {crc::Crc8(o.data(), o.size(), seed)};
}

// A packet as it lies in memory from byte 0 of its first page, padded with 0xFF to
// whole pages.
inline Bytes PacketImage(int firstPage, const Bytes& data) {
  Bytes packet;
  const int length = static_cast<int>(data.size());
  if (length < 255) {
    packet.push_back(length);
  } else {
    packet.push_back(255);
    packet.push_back(length - 255);
  }
  packet.insert(packet.end(), data.begin(), data.end());
  const Bytes crc = Crc16Answer(packet, static_cast<std::uint16_t>(firstPage));
  packet.insert(packet.end(), crc.begin(), crc.end());
  while (packet.size() % 32 != 0) packet.push_back(0xFF);
  return packet;
}

inline bool IsBusTraffic(const std::string& entry) {
  return entry == "LkTouchReset" || entry == "LkTouchByte" || entry == "LkTouchBit" || entry == "LkBlockIO" ||
         entry == "LkBlockStream" || entry == "LkProgramPulse" || entry == "LkVantorLevel";
}

class MemoryScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Start());
    driver_ = platform::LoadLibraryByName(BuiltDriverPath(ScriptedDriverBaseName(ScriptedVariant::NoBlockStream)).c_str());
    ASSERT_NE(driver_, nullptr);
    queueBytes_ = reinterpret_cast<ScriptQueueFn>(platform::LookupEntry(driver_, "ScriptQueueBytes"));
    ASSERT_NE(queueBytes_, nullptr);
  }
  void TearDown() override {
    if (driver_ != nullptr) platform::ReleaseLibrary(driver_);
  }

  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }

  // Makes the device current and starts a clean log.
  void MakeCurrent(const Rom& rom) {
    std::vector<short> elements(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
    bus.ClearLog();
  }

  // Queues the answers of the next LkTouchByte calls.
  void Answer(const Bytes& bytes) {
    const std::vector<short> values(bytes.begin(), bytes.end());
    queueBytes_(values.data(), static_cast<int>(values.size()));
  }

  // The calls that reached the bus, in order.
  std::vector<DriverCall> Traffic() {
    std::vector<DriverCall> traffic;
    for (auto& call : bus.Calls()) {
      if (IsBusTraffic(call.name)) traffic.push_back(call);
    }
    return traffic;
  }

  // Bytes sent after the last reset of the log (the last block's bytes and any
  // single bytes after it).
  Bytes SentSinceLastReset() {
    Bytes bytes;
    for (const auto& call : bus.Calls()) {
      if (call.name == "LkTouchReset") bytes.clear();
      if (call.name == "LkTouchByte") bytes.push_back(static_cast<int>(call.args[1]));
    }
    return bytes;
  }

  ScriptedBus bus;

 private:
  platform::LibraryHandle driver_ = nullptr;
  ScriptQueueFn queueBytes_ = nullptr;
};

}  // namespace vesk::testing
