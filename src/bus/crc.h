// CRC-8 (x^8 + x^5 + x^4 + 1) and CRC-16 (x^16 + x^15 + x^2 + 1) of the Vantor bus,
// both reflected and without final inversion. Pure functions: the simulated bus
// builds this file too.
//
// Runs of bytes go through slice-by-8 tables (eight table lookups per eight bytes,
// with no dependency between them); measured against a byte-at-a-time loop it is
// several times faster (benchmarks/README.md), so LkCRC and the running CRCs of
// the memory routines use it. The byte-at-a-time forms stay for single bytes, as
// the reference the tests compare against, and for the benchmark's comparison.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::crc {

// One byte into a CRC-8 or a CRC-16 (table driven).
std::uint8_t Crc8Update(std::uint8_t crc, std::uint8_t byte);
std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte);

// A run of bytes, slice-by-8.
std::uint8_t Crc8(const std::uint8_t* data, std::size_t length, std::uint8_t seed = 0);
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t seed = 0);

// A run of bytes, one byte at a time: CRC-8 through its table, CRC-16 by the
// odd-parity method without a table.
std::uint8_t Crc8ByteAtATime(const std::uint8_t* data, std::size_t length, std::uint8_t seed = 0);
std::uint16_t Crc16ByteAtATime(const std::uint8_t* data, std::size_t length, std::uint16_t seed = 0);

// Running a CRC-16 over a block followed by the one's complement of its CRC-16
// (low byte first) ends at this value.
inline constexpr std::uint16_t kCrc16Residue = 0xB001;

}  // namespace vesk::crc
