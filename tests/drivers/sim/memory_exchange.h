// The master's side of the memory exchanges, as the library's page reading,
// page writing and EPROM programming send them, for the memory-level tests.
#pragma once

#include "bus/crc.h"
#include "family_geometry.h"
#include "sim_master.h"

namespace vsim::test {

inline std::uint8_t Ta1(int page) { return static_cast<std::uint8_t>((page * 32) & 0xFF); }
inline std::uint8_t Ta2(int page) { return static_cast<std::uint8_t>(page >> 3); }

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes Slots(int count) { return Bytes(static_cast<std::size_t>(count), 0xFF); }

// The CRC-16 over bytes [from, to) ends at the residue when the device's two CRC
// bytes close the range.
inline bool Crc16Good(const Bytes& bytes, std::size_t from, std::size_t to) {
  return vesk::crc::Crc16(bytes.data() + from, to - from) == vesk::crc::kCrc16Residue;
}
inline bool Crc8Good(const Bytes& bytes, std::size_t from, std::size_t to) {
  return vesk::crc::Crc8(bytes.data() + from, to - from) == 0;
}

// A device of one family on a fresh port, with its memory at hand.
class MemoryBus : public SimMaster {
 public:
  MemoryBus(int port, std::uint8_t family) : SimMaster(port) {
    device_ = Add(family, 0x1234);
    rom_ = RomOf(device_);
  }
  int device() const { return device_; }
  const RomNumber& rom() const { return rom_; }

  // Reset, 0x55 selection of the device, then `block`: what came back after the
  // selection (the selection's own echo is checked).
  Bytes Selected(const Bytes& block) {
    EXPECT_TRUE(Select(rom_));
    return Exchange(block);
  }

  Bytes Memory(int area = VSIM_AREA_DATA) {
    Bytes image(static_cast<std::size_t>(control::VsimMemorySize(port(), device_, area)));
    if (!image.empty()) control::VsimReadMemory(port(), device_, area, 0, image.data(), static_cast<int>(image.size()));
    return image;
  }
  void SetMemory(int offset, const Bytes& bytes, int area = VSIM_AREA_DATA) {
    ASSERT_EQ(control::VsimWriteMemory(port(), device_, area, offset, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
  }

 private:
  int device_ = -1;
  RomNumber rom_{};
};

// A recognisable page image.
inline Bytes Pattern(int length, std::uint8_t seed) {
  Bytes bytes(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed + 7 * i);
  return bytes;
}

inline Bytes Range(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline bool HighNibbleAlternates(std::uint8_t byte) { return (byte >> 4) == 0xA || (byte >> 4) == 0x5; }

}  // namespace vsim::test
