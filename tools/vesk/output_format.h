// How the tool writes ROM numbers, bytes and memory kinds, in text and in JSON.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "bus_session.h"
#include "device_choice.h"

namespace vesk::tool {

// 16 upper-case hex digits, byte 0 (the family code) first.
std::string RomText(const RomNumber& rom);
// Two upper-case hex digits.
std::string ByteText(int value);
// Lower-case hex digits, two per byte, without separators ("0102ff").
std::string HexText(std::span<const std::uint8_t> bytes);
// Two hex digits per byte, separated by blanks.
std::string SpacedHexText(std::span<const std::uint8_t> bytes);
// The bytes as text: printable ASCII as it is, every other byte as '.'.
std::string PrintableText(std::span<const std::uint8_t> bytes);

// The memory kind as a word: "none", "NVRAM", "EPROM", "EEPROM", "logger", "registers".
std::string MemoryKindWord(int kind);
// "2048 bytes EPROM", "none", "unknown".
std::string MemorySummary(const FamilyInfo& family);
// The family description as a JSON object.
nlohmann::json FamilyJson(const FamilyInfo& family);
// A command's document about the device it worked on: the device's "rom" and the
// "speed" it was selected at ("normal", "overdrive"), and the command's own fields.
nlohmann::json DeviceDocument(const ChosenDevice& device, nlohmann::json fields);

// The bytes as `hexdump -C` shows them: lines of an 8-digit hex offset (counted from
// firstAddress), 16 bytes in two groups of 8, and the bytes as text between bars; a
// run of full lines equal to the one before is one "*" line; a last line holds the
// offset after the last byte.
void WriteHexDump(std::ostream& out, std::span<const std::uint8_t> bytes, int firstAddress);

// The document, indented, with a line end. Text that is not UTF-8 is replaced.
void WriteJson(std::ostream& out, const nlohmann::json& document);
// Whether this run wrote a JSON document already (a failure after it adds none).
bool JsonWritten();

}  // namespace vesk::tool
