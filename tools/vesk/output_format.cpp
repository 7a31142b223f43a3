/*
 * Turns ROM numbers, bytes, memory kinds and family facts into the text and JSON that commands
 * print. The hex functions all build on one two-digit helper and differ only in digit case and
 * separators. Commands with JSON output build a device document and hand it to the writer, which
 * also sets a process-wide flag that a document has been started.
 */
#include "output_format.h"

#include <algorithm>
#include <ostream>

namespace vesk::tool {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr std::size_t kDumpBytesPerLine = 16;

// Appends two digits, high half first: 0xA7 gives "a7" or "A7", depending on the digit table
// passed in.
void AppendHex(std::string& text, std::uint8_t byte, const char* digits) {
  text.push_back(digits[byte >> 4]);
  text.push_back(digits[byte & 0x0F]);
}

std::string OffsetText(int offset) {
  std::string text;
  // Takes the four bytes from the highest down, the cast keeping the low eight bits of each shift:
  // 0x1234 gives "00001234".
  for (int shift = 24; shift >= 0; shift -= 8) AppendHex(text, static_cast<std::uint8_t>(offset >> shift), kLowerDigits);
  return text;
}

}  // namespace

std::string RomText(const RomNumber& rom) {
  std::string text;
  for (std::uint8_t byte : rom) AppendHex(text, byte, kUpperDigits);
  return text;
}

std::string ByteText(int value) {
  std::string text;
  // Only the low eight bits count, so 0x1FF gives "FF"; callers split larger values first.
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

// Several kinds share a word, so the word cannot be turned back into the number. An unlisted
// number stays visible, for example "kind 11".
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
  // An unknown family has this one field, so a reader must test "known" before using the others.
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

nlohmann::json DeviceDocument(const ChosenDevice& device, nlohmann::json fields) {
  nlohmann::json document{{"rom", RomText(device.rom)}, {"speed", SpeedWord(device.speed)}};
  // A field of the command replaces "rom" or "speed" if it has the same key.
  document.update(fields);
  return document;
}

void WriteHexDump(std::ostream& out, std::span<const std::uint8_t> bytes, int firstAddress) {
  std::span<const std::uint8_t> previous;
  bool repeating = false;
  for (std::size_t start = 0; start < bytes.size(); start += kDumpBytesPerLine) {
    const auto line = bytes.subspan(start, std::min(kDumpBytesPerLine, bytes.size() - start));
    // A full line equal to the one before is not repeated: one "*" stands for the run.
    if (line.size() == kDumpBytesPerLine && previous.size() == kDumpBytesPerLine &&
        std::equal(line.begin(), line.end(), previous.begin())) {
      if (!repeating) out << "*\n";
      repeating = true;
      continue;
    }
    repeating = false;
    // Set only for printed lines. Within a run every skipped line equals this one, so comparing
    // with it is the same as comparing with the line just before.
    previous = line;
    std::string text = OffsetText(firstAddress + static_cast<int>(start)) + "  ";
    for (std::size_t i = 0; i < kDumpBytesPerLine; ++i) {
      if (i == kDumpBytesPerLine / 2) text.push_back(' ');
      if (i < line.size()) {
        AppendHex(text, line[i], kLowerDigits);
        text.push_back(' ');
      } else {
        // Three blanks for each absent byte keep the text column of a short last line in place.
        text += "   ";
      }
    }
    out << text << " |" << PrintableText(line) << "|\n";
  }
  // Printed even for empty input; 20 bytes from address 0 end with "00000014".
  out << OffsetText(firstAddress + static_cast<int>(bytes.size())) << '\n';
}

namespace {
bool jsonWritten = false;
}  // namespace

void WriteJson(std::ostream& out, const nlohmann::json& document) {
  // Set before the output, so a write that breaks off halfway also counts as written.
  jsonWritten = true;
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

bool JsonWritten() { return jsonWritten; }

}  // namespace vesk::tool
