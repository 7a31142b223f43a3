/*
 * Turns command-line text into numbers, byte strings, ROM numbers and family codes. The parsers
 * share HexDigit, whose -1 marks a character that is no hex digit, and they consume the whole text
 * or throw a UsageFailure quoting it.
 */
#include "text_parsing.h"

#include "tool_failure.h"

namespace vesk::tool {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Something must follow the prefix: a bare "0x" does not count as hex, so ParseNumber reads it as
// decimal and rejects the x.
bool HasHexPrefix(const std::string& text) { return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

}  // namespace

int ParseNumber(const std::string& text, const std::string& what, int minimum, int maximum) {
  const bool hex = HasHexPrefix(text);
  const std::size_t start = hex ? 2 : 0;
  if (text.size() == start) throw UsageFailure(what + " is missing a number");
  long long value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) throw UsageFailure(what + " \"" + text + "\" is not a number (decimal, or hex with 0x)");
    value = value * (hex ? 16 : 10) + digit;
    // Stopping once the maximum is passed keeps value from overflowing on long input. With a
    // maximum of 255, "99999" stops at 999 and is reported as out of range.
    if (value > maximum) break;
  }
  if (value < minimum || value > maximum) {
    throw UsageFailure(what + " " + text + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return static_cast<int>(value);
}

std::vector<std::uint8_t> ParseHexBytes(const std::string& text, const std::string& what) {
  std::vector<std::uint8_t> bytes;
  int high = -1;  // the first digit of a byte whose second digit has not come yet
  for (char c : text) {
    // Separators are skipped only between whole bytes: "01:02" gives two bytes, while "0 1" fails
    // at the blank.
    if (high < 0 && (c == ' ' || c == ':' || c == '-')) continue;
    const int digit = HexDigit(c);
    if (digit < 0) {
      throw UsageFailure(what + " \"" + text + "\" is not hex bytes such as 0102ff (use --text for text)");
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  // A digit still waiting here has no partner, as in "010".
  if (high >= 0) throw UsageFailure(what + " \"" + text + "\" has an odd number of hex digits");
  return bytes;
}

RomNumber ParseRom(const std::string& text) {
  RomNumber rom{};
  // The length is checked first, so the loop never indexes past the end of a short text.
  bool valid = text.size() == 2 * rom.size();
  for (std::size_t i = 0; valid && i < rom.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    rom[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (!valid) {
    throw UsageFailure("ROM number \"" + text + "\" is not 16 hex digits (family byte first, as vesk devices lists it)");
  }
  return rom;
}

// The digits are hex even without a prefix, so "10" gives 16 here but 10 from ParseNumber.
int ParseFamily(const std::string& text) {
  const std::string digits = HasHexPrefix(text) ? text.substr(2) : text;
  int value = 0;
  bool valid = !digits.empty() && digits.size() <= 2;
  for (char c : digits) {
    const int digit = HexDigit(c);
    valid = valid && digit >= 0;
    value = value * 16 + (digit < 0 ? 0 : digit);
  }
  if (!valid || value == 0) {
    throw UsageFailure("family \"" + text + "\" is not a family code (one hex byte from 01 to FF, such as 0B)");
  }
  return value;
}

}  // namespace vesk::tool
