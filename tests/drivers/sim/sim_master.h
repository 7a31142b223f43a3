// A minimal bus master for the simulator's tests: it drives a port through the
// simulator's own entries (no library code) and owns a fresh, empty port.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control_entries.h"
#include "driver_entries.h"
#include "rom_number.h"
#include "vsim32.h"

namespace vsim::test {

using Bytes = std::vector<std::uint8_t>;

// Drives one simulated port from a gtest body. The constructor clears the port and opens a
// session; the destructor ends the session and clears the port again. Devices, faults and counters
// are reached by port number, bus traffic by session handle. Byte, Bit and Reset are the
// primitives from which the block, selection and search helpers are built.
class SimMaster {
 public:
  explicit SimMaster(int port, int type = 0) : port_(port) {
    EXPECT_EQ(control::VsimClearBus(port), VSIM_OK);
    session_ = entry::ExtendedStartSession(static_cast<short>(port), static_cast<short>(type), nullptr);
    // The handle holds the port in its low four bits and the type above them: type 7 on port 2
    // gives 0x72.
    EXPECT_EQ(session_, (type << 4) | port);
  }
  ~SimMaster() {
    entry::EndSession(session_);
    control::VsimClearBus(port_);
  }

  int port() const { return port_; }
  int session() const { return session_; }

  int Add(std::uint8_t family, std::uint64_t serial) { return control::VsimAddDevice(port_, family, serial); }
  RomNumber RomOf(int device) const {
    RomNumber rom{};
    EXPECT_EQ(control::VsimGetDeviceRom(port_, device, rom.data()), VSIM_OK);
    return rom;
  }

  short Reset() { return entry::TouchReset(session_); }
  std::uint8_t Byte(std::uint8_t value) { return static_cast<std::uint8_t>(entry::TouchByte(session_, value)); }
  int Bit(int value) { return entry::TouchBit(session_, static_cast<short>(value)); }
  Bytes Exchange(Bytes bytes) {
    for (auto& b : bytes) b = Byte(b);
    return bytes;
  }
  // Writing ones leaves the line free for a device to pull low, so the answers are its data. The
  // count must not be negative.
  Bytes Read(int count) { return Exchange(Bytes(static_cast<std::size_t>(count), 0xFF)); }
  void SetOverdrive(bool on) { EXPECT_EQ(entry::VantorCom(session_, 0, on ? 1 : 0), 1); }
  void Level(bool held) { EXPECT_EQ(entry::VantorLevel(session_, 0, held ? 1 : 0, 0), 1); }
  short Pulse() { return entry::ProgramPulse(session_); }

  // Reset and 0x55 selection of `rom`; true when the ROM bytes echo unchanged.
  bool Select(const RomNumber& rom) {
    if (Reset() != 1) return false;
    Byte(0x55);
    for (std::uint8_t b : rom) {
      if (Byte(b) != b) return false;
    }
    return true;
  }

  // One search pass along the triplets: 2 read slots and the direction. Returns
  // every ROM number on the bus that answers `command`.
  std::vector<RomNumber> SearchAll(std::uint8_t command = 0xF0) {
    std::vector<RomNumber> found;
    RomNumber last{};
    int lastDiscrepancy = 0;
    bool done = false;
    while (!done) {
      if (Reset() != 1) break;
      Byte(command);
      RomNumber rom{};
      int lastZero = 0;
      for (int position = 1; position <= 64; ++position) {
        // The two slots give a ROM bit and its complement: unequal means the remaining devices
        // agree, 0 and 0 means they differ here.
        const int a = Bit(1) & 1;
        const int b = Bit(1) & 1;
        if (a && b) return found;  // nobody answered
        int direction;
        if (a != b) {
          direction = a;
        } else if (position < lastDiscrepancy) {
          direction = RomBit(last, position - 1);
        } else {
          // At the last conflict take the 1 branch now, beyond it the 0 branch first. For two ROMs
          // that first differ at position 3, pass one takes 0 and sets lastZero to 3; pass two
          // takes 1 there and ends with lastZero 0.
          direction = position == lastDiscrepancy ? 1 : 0;
        }
        if (a == b && direction == 0) lastZero = position;
        // Bits fill each byte from the lowest: position 10 sets mask 0x02 in byte 1.
        if (direction) rom[(position - 1) / 8] = static_cast<std::uint8_t>(rom[(position - 1) / 8] | (1 << ((position - 1) % 8)));
        Bit(direction);
      }
      found.push_back(rom);
      last = rom;
      lastDiscrepancy = lastZero;
      done = lastDiscrepancy == 0;
    }
    return found;
  }

  VsimCounters Counters() const {
    VsimCounters counters{};
    EXPECT_EQ(control::VsimGetCounters(port_, &counters), VSIM_OK);
    return counters;
  }
  void Fault(int kind, int device = -1, int count = 0, int value = 0, std::uint32_t seed = 0, int status = 0) {
    VsimFault fault{kind, device, count, value, seed, status};
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(control::VsimSetFault(port_, &fault), VSIM_OK);
  }

 private:
  int port_;
  int session_ = -1;
};

inline std::string LastErrorText() {
  char buffer[512];
  control::VsimLastError(buffer, sizeof buffer);
  return buffer;
}

}  // namespace vsim::test
