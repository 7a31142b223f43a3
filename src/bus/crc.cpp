#include "bus/crc.h"

#include <array>

namespace vesk::crc {
namespace {

constexpr std::array<std::uint8_t, 256> MakeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    std::uint8_t c = static_cast<std::uint8_t>(value);
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<std::uint8_t>((c >> 1) ^ 0x8C) : (c >> 1);
    table[value] = c;
  }
  return table;
}
constexpr auto kCrc8Table = MakeCrc8Table();
static_assert(kCrc8Table[1] == 0x5E && kCrc8Table[7] == 0x83);

// Parity of each 4-bit value.
constexpr std::uint8_t kOddParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

}  // namespace

std::uint8_t Crc8Update(std::uint8_t crc, std::uint8_t byte) { return kCrc8Table[crc ^ byte]; }

std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte) {
  std::uint16_t x = (byte ^ crc) & 0xFF;
  std::uint16_t c = crc >> 8;
  if (kOddParity[x & 0x0F] != kOddParity[x >> 4]) c ^= 0xC001;
  x = static_cast<std::uint16_t>(x << 6);
  c ^= x;
  x = static_cast<std::uint16_t>(x << 1);
  c ^= x;
  return c;
}

std::uint8_t Crc8(const std::uint8_t* data, std::size_t length, std::uint8_t seed) {
  for (std::size_t i = 0; i < length; ++i) seed = Crc8Update(seed, data[i]);
  return seed;
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed) {
  for (std::size_t i = 0; i < length; ++i) seed = Crc16Update(seed, data[i]);
  return seed;
}

}  // namespace vesk::crc
