/*
 * Builds 8-byte ROM numbers, checks their last byte as a CRC-8 over the first seven, and converts
 * them to and from 16 hex digits in array order.
 */
#include "rom_number.h"

#include <cctype>

#include "bus/crc.h"

namespace vsim {

std::uint8_t RomCrc(const RomNumber& rom) {
  std::uint8_t crc = 0;
  for (int i = 0; i < 7; ++i) {
    std::uint8_t byte = rom[i];
    // Families 0x1C and 0x9C both match; their CRC counts byte 1 as 0x7F, so changing that byte
    // never invalidates the number.
    if (i == 1 && (rom[0] & 0x7F) == 0x1C) byte = 0x7F;
    crc = vesk::crc::Crc8Update(crc, byte);
  }
  return crc;
}

bool RomCrcValid(const RomNumber& rom) { return RomCrc(rom) == rom[7]; }

RomNumber MakeRom(std::uint8_t family, std::uint64_t serial) {
  RomNumber rom{};
  rom[0] = family;
  // Low byte first: serial 0x0102 gives rom[1] = 0x02, rom[2] = 0x01; bits above 47 are dropped.
  for (int i = 0; i < 6; ++i) rom[1 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  rom[7] = RomCrc(rom);
  return rom;
}

std::string RomToText(const RomNumber& rom) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : rom) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::optional<RomNumber> RomFromText(const std::string& text) {
  if (text.size() != 16) return std::nullopt;
  RomNumber rom{};
  for (std::size_t i = 0; i < 16; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  // The digit check above keeps std::stoul from throwing or accepting signs and spaces; the CRC is
  // not checked here.
  for (std::size_t i = 0; i < 8; ++i) rom[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  return rom;
}

}  // namespace vsim
