// Reading the values of the command line. Each function throws a usage failure
// that names the argument when the text is not a value of its kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus_session.h"

namespace vesk::tool {

// A number in decimal ("32") or hex with a 0x prefix ("0x20"), from minimum to
// maximum. No octal: "010" is ten.
int ParseNumber(const std::string& text, const std::string& what, int minimum, int maximum);

// Bytes as hex digits, two per byte ("0102ff"); blanks, ':' and '-' between bytes
// are allowed and ignored. The empty text is no bytes.
std::vector<std::uint8_t> ParseHexBytes(const std::string& text, const std::string& what);

// A ROM number: 16 hex digits, the family byte first (as `vesk devices` lists it).
RomNumber ParseRom(const std::string& text);

// A family code: one byte in hex, with or without 0x ("0B", "0x0b", "b"); 0 is not
// a family.
int ParseFamily(const std::string& text);

}  // namespace vesk::tool
