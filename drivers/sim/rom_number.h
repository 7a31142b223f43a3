// ROM numbers of simulated devices: family code, 48-bit serial number, CRC-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vsim {

using RomNumber = std::array<std::uint8_t, 8>;

// Bit position n (0..63) of a ROM number as the bus sends it: least significant
// bit of byte 0 first.
inline bool RomBit(const RomNumber& rom, int position) { return (rom[position / 8] >> (position % 8)) & 1; }

// The CRC-8 byte that belongs to bytes 0..6. Family codes 0x1C and 0x9C enter
// byte 1 as 0x7F, as the bus's search expects of those devices.
std::uint8_t RomCrc(const RomNumber& rom);
bool RomCrcValid(const RomNumber& rom);

// Family code and serial (byte 1 the least significant of the 48 bits), CRC-8 made.
RomNumber MakeRom(std::uint8_t family, std::uint64_t serial);

// Sixteen hex digits, byte 0 (the family code) first.
std::string RomToText(const RomNumber& rom);
std::optional<RomNumber> RomFromText(const std::string& text);

}  // namespace vsim
