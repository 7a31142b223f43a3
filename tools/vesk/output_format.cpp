#include "output_format.h"

#include <algorithm>
#include <ostream>

namespace vesk::tool {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr std::size_t kDumpBytesPerLine = 16;

void AppendHex(std::string& text, std::uint8_t byte, const char* digits) {
  text.push_back(digits[byte >> 4]);
  text.push_back(digits[byte & 0x0F]);
}

}  // namespace

std::string RomText(const RomNumber& rom) {
  std::string text;
  for (std::uint8_t byte : rom) AppendHex(text, byte, kUpperDigits);
  return text;
}

std::string ByteText(int value) {
  std::string text;
  AppendHex(text, static_cast<std::uint8_t>(value), kUpperDigits);
  return text;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) AppendHex(text, byte, kLowerDigits);
  return text;
}

std::string SpacedHexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text.push_back(' ');
    AppendHex(text, byte, kLowerDigits);
  }
  return text;
}

std::string PrintableText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
  return text;
}

std::string MemoryKindWord(int kind) {
  switch (kind) {
    case 0: return "none";
    case 1:
    case 6:
    case 10: return "NVRAM";
    case 2:
    case 3:
    case 4: return "EPROM";
    case 5:
    case 7: return "EEPROM";
    case 8: return "logger";
    case 9: return "registers";
    default: return "kind " + std::to_string(kind);
  }
}

std::string MemorySummary(const FamilyInfo& family) {
  if (!family.known) return "unknown";
  if (family.memoryKind == 0 || family.MemoryBytes() == 0) return "none";
  return std::to_string(family.MemoryBytes()) + " bytes " + MemoryKindWord(family.memoryKind);
}

nlohmann::json FamilyJson(const FamilyInfo& family) {
  if (!family.known) return nlohmann::json{{"known", false}};
  return nlohmann::json{
      {"known", true},
      {"description", family.text},
      {"memory_kind", family.memoryKind},
      {"memory", MemoryKindWord(family.memoryKind)},
      {"pages", family.pageCount},
      {"page_length", family.pageLength},
      {"bytes", family.MemoryBytes()},
      {"status_pages", family.statusPageCount},
      {"status_page_length", family.statusPageLength},
      {"overdrive", family.overdriveCapable},
  };
}

void WriteHexDump(std::ostream& out, std::span<const std::uint8_t> bytes, int firstAddress) {
  for (std::size_t start = 0; start < bytes.size(); start += kDumpBytesPerLine) {
    const auto line = bytes.subspan(start, std::min(kDumpBytesPerLine, bytes.size() - start));
    std::string address;
    const int value = firstAddress + static_cast<int>(start);
    AppendHex(address, static_cast<std::uint8_t>(value >> 8), kLowerDigits);
    AppendHex(address, static_cast<std::uint8_t>(value), kLowerDigits);
    std::string hex = SpacedHexText(line);
    hex.resize(kDumpBytesPerLine * 3 - 1, ' ');
    out << "  " << address << "  " << hex << "  |" << PrintableText(line) << "|\n";
  }
}

void WriteJson(std::ostream& out, const nlohmann::json& document) {
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace vesk::tool
