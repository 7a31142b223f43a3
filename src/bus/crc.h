// CRC-8 (x^8 + x^5 + x^4 + 1) and CRC-16 (x^16 + x^15 + x^2 + 1) of the Vantor bus,
// both reflected and without final inversion. Pure functions: the simulated bus
// builds this file too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::crc {

// One byte into a CRC-8 (table driven).
std::uint8_t Crc8Update(std::uint8_t crc, std::uint8_t byte);
// One byte into a CRC-16 (odd-parity method, no table).
std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte);

std::uint8_t Crc8(const std::uint8_t* data, std::size_t length, std::uint8_t seed = 0);
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed = 0);

// Running a CRC-16 over a block followed by the one's complement of its CRC-16
// (low byte first) ends at this value.
inline constexpr std::uint16_t kCrc16Residue = 0xB001;

}  // namespace vesk::crc
