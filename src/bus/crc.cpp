/*
 * Computes the two bus CRCs from tables built at compile time. Groups of eight bytes are folded in
 * with one lookup per byte, and the up to seven bytes left over go through the single-byte update,
 * so any length gives the same result as the byte-at-a-time loops. A result can be passed as the
 * next seed to continue over data that comes in parts; a length of 0 returns the seed.
 */
#include "bus/crc.h"

#include <array>

namespace vesk::crc {
namespace {

constexpr std::uint8_t kCrc8Polynomial = 0x8C;      // reflected x^8 + x^5 + x^4 + 1
constexpr std::uint16_t kCrc16Polynomial = 0xA001;  // reflected x^16 + x^15 + x^2 + 1
constexpr int kSlices = 8;

template <class T>
using SliceTables = std::array<std::array<T, 256>, kSlices>;

// Table k holds what a byte does to the CRC when k more bytes follow it.
template <class T>
constexpr SliceTables<T> MakeSliceTables(T polynomial) {
  SliceTables<T> tables{};
  for (int value = 0; value < 256; ++value) {
    T c = static_cast<T>(value);
    // For CRC-8 the value 1 runs through 0x8C, 0x46, 0x23, 0x9D, 0xC2, 0x61 and 0xBC to 0x5E, the
    // entry asserted below.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<T>((c >> 1) ^ polynomial) : static_cast<T>(c >> 1);
    tables[0][value] = c;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int value = 0; value < 256; ++value) {
      const T previous = tables[k - 1][value];
      // Table k is table k-1 moved on by one zero byte: the low byte picks an entry of table 0 and
      // the high byte, which only CRC-16 has, shifts down.
      tables[k][value] = static_cast<T>((sizeof(T) > 1 ? previous >> 8 : 0) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr auto kCrc8Tables = MakeSliceTables<std::uint8_t>(kCrc8Polynomial);
constexpr auto kCrc16Tables = MakeSliceTables<std::uint16_t>(kCrc16Polynomial);
static_assert(kCrc8Tables[0][1] == 0x5E && kCrc8Tables[0][7] == 0x83);
static_assert(kCrc16Tables[0][1] == 0xC0C1 && kCrc16Tables[0][255] == 0x4040);

// Parity of each 4-bit value.
constexpr std::uint8_t kOddParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

std::uint16_t Crc16UpdateByParity(std::uint16_t crc, std::uint8_t byte) {
  std::uint16_t x = (byte ^ crc) & 0xFF;
  std::uint16_t c = crc >> 8;
  // With a CRC of 0 and byte 1 the nibble parities differ, so c becomes 0xC001; the two shifted
  // XORs with 0x40 and 0x80 then give 0xC0C1, as in the table.
  if (kOddParity[x & 0x0F] != kOddParity[x >> 4]) c ^= 0xC001;
  x = static_cast<std::uint16_t>(x << 6);
  c ^= x;
  x = static_cast<std::uint16_t>(x << 1);
  c ^= x;
  return c;
}

}  // namespace

std::uint8_t Crc8Update(std::uint8_t crc, std::uint8_t byte) { return kCrc8Tables[0][crc ^ byte]; }

std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Tables[0][(crc ^ byte) & 0xFF]);
}

std::uint8_t Crc8(const std::uint8_t* data, std::size_t length, std::uint8_t seed) {
  const auto& t = kCrc8Tables;
  std::uint8_t crc = seed;
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    // A CRC-8 is one byte wide, so the old value mixes with data[0] alone. Seven bytes follow that
    // one, hence table 7.
    crc = static_cast<std::uint8_t>(t[7][crc ^ data[0]] ^ t[6][data[1]] ^ t[5][data[2]] ^ t[4][data[3]] ^
                                    t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; length > 0; ++data, --length) crc = Crc8Update(crc, *data);
  return crc;
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed) {
  const auto& t = kCrc16Tables;
  std::uint16_t crc = seed;
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    // A 16-bit CRC reaches over the first two bytes: its low half joins data[0] and its high half
    // data[1].
    const unsigned low = (crc ^ data[0]) & 0xFF;
    const unsigned high = ((crc >> 8) ^ data[1]) & 0xFF;
    crc = static_cast<std::uint16_t>(t[7][low] ^ t[6][high] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                     t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; length > 0; ++data, --length) crc = Crc16Update(crc, *data);
  return crc;
}

std::uint8_t Crc8ByteAtATime(const std::uint8_t* data, std::size_t length, std::uint8_t seed) {
  for (std::size_t i = 0; i < length; ++i) seed = Crc8Update(seed, data[i]);
  return seed;
}

std::uint16_t Crc16ByteAtATime(const std::uint8_t* data, std::size_t length, std::uint16_t seed) {
  for (std::size_t i = 0; i < length; ++i) seed = Crc16UpdateByParity(seed, data[i]);
  return seed;
}

}  // namespace vesk::crc
