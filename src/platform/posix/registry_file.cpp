// The registry-export parser. Strict on purpose: the settings decide which driver
// libraries get loaded, so a file that is not understood in every line is not used
// at all rather than used in part.
#include "platform/posix/registry_file.h"

#include <array>

namespace vesk::platform::registry_file {
namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";
constexpr std::string_view kCurrentUserRoots[] = {"HKEY_CURRENT_USER", "HKCU"};

// Registry value types that hold text (REG_SZ, REG_EXPAND_SZ).
constexpr std::uint32_t kStringType = 1;
constexpr std::uint32_t kExpandStringType = 2;

enum class Version { Regedit4, Version5 };

// Only a to z change, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through unchanged and names that differ in the case of a non-ASCII letter stay different.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Picks the shortest form that holds the code point, with six bits in a continuation byte: U+20AC
// takes three bytes, E2 82 AC. The callers here pass no surrogate and nothing above U+10FFFF.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE code units to UTF-8; nothing when a surrogate is unpaired or the byte
// count is odd. `decoded`, when given, receives the text up to the fault.
std::optional<std::string> Utf16LeToUtf8(std::string_view bytes, std::string* decoded = nullptr) {
  std::string out;
  auto fail = [&]() -> std::optional<std::string> {
    if (decoded != nullptr) *decoded = std::move(out);
    return std::nullopt;
  };
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[i]) | (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (i + 1 >= bytes.size()) return fail();  // half a code unit at the end
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return fail();
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Byte i + 3 is the last byte of the second unit, so the pair must be complete before it is
      // read.
      if (i + 3 >= bytes.size()) return fail();
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return fail();
      // Each surrogate carries ten bits of the code point less 0x10000: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

// Windows-1252, the 8-bit text of REGEDIT4 files. The five codes that the code page
// leaves undefined stay the C1 controls of the same number.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const unsigned char b = static_cast<unsigned char>(byte);
    // From 0xA0 up, as below 0x80, the byte equals its Unicode code point; only 0x80 to 0x9F go
    // through the table, so 0x80 becomes U+20AC.
    AppendUtf8(&out, (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

// Takes the sequence length from the lead byte and then checks the decoded value. C0 and C1 could
// only start overlong forms, and F5 and above would pass U+10FFFF, so none of them counts as a
// lead byte.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t c;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;  // truncated sequence
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // The lead byte alone does not exclude overlong forms of three and four bytes: E0 80 80
    // decodes to 0, below 0x800, and is refused here, as are encoded surrogates.
    const char32_t smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::size_t LineOfEnd(std::string_view text) {
  std::size_t line = 1;
  for (const char c : text)
    if (c == '\n') ++line;
  return line;
}

// The file's text as UTF-8, whatever its encoding; nothing (and `error`) when it
// cannot be decoded or holds a zero character (which no text line may hold).
std::optional<std::string> DecodeFile(std::string_view bytes, ParseError* error) {
  std::optional<std::string> text;
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    std::string decoded;
    text = Utf16LeToUtf8(bytes.substr(2), &decoded);
    if (!text) {
      *error = {LineOfEnd(decoded), "the UTF-16 text is cut short or holds a broken character"};
      return std::nullopt;
    }
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    if (IsValidUtf8(bytes.substr(3))) text = std::string(bytes.substr(3));
    if (!text) {
      *error = {0, "the file starts as UTF-8 but is not valid UTF-8"};
      return std::nullopt;
    }
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    // UTF-16 big-endian: never written by the registry editor
    *error = {1, "the file is UTF-16 big-endian; save it as UTF-16LE, UTF-8 or 8-bit text"};
    return std::nullopt;
  } else {
    // Without a byte order mark, valid UTF-8 is taken as such and anything else as Windows-1252,
    // which has a character for each byte. Pure ASCII reads the same both ways; an E9 followed by
    // a plain letter is not valid UTF-8 and becomes U+00E9. The header line plays no part in this
    // choice.
    text = IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
  }
  // Checked after decoding, since ordinary ASCII characters have a zero byte in UTF-16.
  if (const std::size_t zero = text->find('\0'); zero != std::string::npos) {
    *error = {LineOfEnd(std::string_view(*text).substr(0, zero)), "the line holds a zero character"};
    return std::nullopt;
  }
  return text;
}

// Also drops a carriage return at the end, which SplitLines leaves on lines that end in CR LF.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The views point into the characters of `text`, which must outlive them. A final line break adds
// no empty line, while blank lines in between are kept, so that an index plus one is the line
// number.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `maxDigits` hex digits, the whole text.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, std::size_t maxDigits) {
  // The digit limit also keeps the shift below from losing bits: 8 digits fill 32 bits, and 2 fit
  // a byte.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// A quoted text at the start of `*rest` (which begins with '"'), with the escapes
// \\ and \". On success `*rest` is left after the closing quote.
std::optional<std::string> ParseQuoted(std::string_view* rest) {
  // `*rest` is changed only when the closing quote is found. A backslash before any character but
  // these two is an error, so a path needs doubled backslashes: "C:\\x" in the file gives C:\x.
  std::string out;
  std::size_t i = 1;
  while (i < rest->size()) {
    const char c = (*rest)[i];
    if (c == '"') {
      rest->remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= rest->size()) return std::nullopt;
      const char escaped = (*rest)[i + 1];
      if (escaped != '\\' && escaped != '"') return std::nullopt;
      out.push_back(escaped);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return std::nullopt;  // unterminated
}

// Comma-separated bytes of a hex value: "01,a2, ff". The empty text is no bytes.
std::optional<std::vector<std::uint8_t>> ParseByteList(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  text = TrimBlanks(text);
  if (text.empty()) return bytes;
  while (true) {
    const std::size_t comma = text.find(',');
    const auto byte = ParseHexNumber(TrimBlanks(text.substr(0, comma)), 2);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
    // A comma must be followed by another byte: "01," leaves an empty rest, which ParseHexNumber
    // refuses on the next pass.
    if (comma == std::string_view::npos) return bytes;
    text.remove_prefix(comma + 1);
  }
}

// One pass over the lines for one key. It holds views of the text and of the key path, so both
// must stay alive until Run returns; the values copy their text. Run moves the result out, so a
// parser serves for one call.
class Parser {
 public:
  Parser(std::vector<std::string_view> lines, std::string_view keyPath) : lines_(std::move(lines)), keyPath_(keyPath) {}

  std::optional<KeyValues> Run(ParseError* error) {
    error_ = error;
    const std::string_view header = lines_.empty() ? std::string_view() : TrimBlanks(lines_[0]);
    next_ = 1;
    if (header == kVersion5Header) {
      version_ = Version::Version5;
    } else if (header == kVersion4Header) {
      version_ = Version::Regedit4;
    } else {
      Fail("the first line must be \"" + std::string(kVersion5Header) + "\" or \"" + std::string(kVersion4Header) +
           "\"");
      return std::nullopt;
    }
    while (next_ < lines_.size()) {
      // `next_` moves past the line before it is parsed, so it equals the 1-based number of that
      // line when Fail records it, and a hex value can take its continuation lines from there.
      const std::string_view line = TrimBlanks(lines_[next_++]);
      if (line.empty() || line.front() == ';') continue;
      const bool understood = line.front() == '[' ? ParseSection(line) : ParseValueLine(line);
      if (!understood) return std::nullopt;
    }
    if (!keyFound_) {
      next_ = 0;
      Fail("there is no section [" + SectionName(keyPath_) + "]");
      return std::nullopt;
    }
    return std::move(values_);
  }

 private:
  enum class Section { None, Ours, Other };

  // "HKEY_CURRENT_USER\<key>" or "HKCU\<key>", compared without regard to ASCII case.
  bool NamesOurKey(std::string_view path) const {
    for (const std::string_view root : kCurrentUserRoots) {
      if (path.size() == root.size() + 1 + keyPath_.size() && StartsWithIgnoringAsciiCase(path, root) &&
          path[root.size()] == '\\' && EqualsIgnoringAsciiCase(path.substr(root.size() + 1), keyPath_))
        return true;
    }
    return false;
  }

  // Whether deleting `path` (with all its subkeys) deletes our key.
  bool DeletionReachesOurKey(std::string_view path) const {
    if (NamesOurKey(path)) return true;
    for (const std::string_view root : kCurrentUserRoots) {
      const std::string ours = std::string(root) + "\\" + std::string(keyPath_);
      // Matches a parent of our key, but only at the end of a whole path part. With the key Ab\C,
      // deleting HKCU\Ab matches because a backslash follows in `ours`; deleting HKCU\A does not,
      // because a b follows.
      if (path.size() < ours.size() && ours[path.size()] == '\\' &&
          EqualsIgnoringAsciiCase(path, std::string_view(ours).substr(0, path.size())))
        return true;
    }
    return false;
  }

  // Records why the line just read (the last one taken) cannot be used; always false.
  bool Fail(std::string message) const {
    if (error_ != nullptr) *error_ = {next_, std::move(message)};
    return false;
  }

  bool ParseSection(std::string_view line) {
    if (line.size() < 3 || line.back() != ']') return Fail("a section line must be [KEY PATH]");
    std::string_view path = line.substr(1, line.size() - 2);
    if (path.front() == '-') {
      path.remove_prefix(1);
      if (path.empty()) return Fail("a key deletion must name the key: [-KEY PATH]");
      // Lines act in file order: what was read before the deletion is dropped, and a later section
      // of the key starts afresh. Without one, Run ends with the error for a missing section.
      if (DeletionReachesOurKey(path)) {
        keyFound_ = false;
        values_ = KeyValues();
      }
      section_ = Section::Other;  // values below a deleted key are not stored anywhere
      return true;
    }
    section_ = NamesOurKey(path) ? Section::Ours : Section::Other;
    // The key may have several sections; their values gather in `values_`, and a section without
    // values still counts as found.
    if (section_ == Section::Ours) keyFound_ = true;
    return true;
  }

  bool ParseValueLine(std::string_view line) {
    if (section_ == Section::None) return Fail("a value before the first section line");
    Value value;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      auto name = ParseQuoted(&rest);
      if (!name) return Fail("the value name is not a complete quoted text (\\\\ and \\\" are the only escapes)");
      value.name = std::move(*name);
    } else {
      return Fail("a value line must start with a quoted name (\"Name\"=...) or @");
    }
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '=') return Fail("the value name must be followed by =");
    rest = TrimBlanks(rest.substr(1));
    if (rest == "-") {
      if (section_ == Section::Ours) values_.Remove(value.name);
      return true;
    }
    // Data is parsed before the section is looked at, so a malformed value under another key also
    // makes the whole file unusable.
    if (!ParseData(rest, &value)) return false;
    if (section_ == Section::Ours) values_.Set(std::move(value));
    return true;
  }

  bool ParseData(std::string_view rest, Value* value) {
    if (!rest.empty() && rest.front() == '"') {
      auto text = ParseQuoted(&rest);
      if (!text) return Fail("the string value is not a complete quoted text (\\\\ and \\\" are the only escapes)");
      if (!TrimBlanks(rest).empty()) return Fail("text follows the closing quote of the string value");
      value->isString = true;
      value->data.assign(text->begin(), text->end());
      // The quoted form carries no terminator of its own, so one is added and counts in the size:
      // "ab" is stored as 3 bytes.
      value->data.push_back(0);
      return true;
    }
    if (StartsWithIgnoringAsciiCase(rest, "dword:")) {
      const auto number = ParseHexNumber(rest.substr(6), 8);
      if (!number) return Fail("a dword value must be dword: and 1 to 8 hex digits");
      value->isString = false;
      // Least significant byte first, whatever the host's byte order: dword:0000000a becomes 0a 00
      // 00 00.
      value->data = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                     static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)};
      return true;
    }
    if (StartsWithIgnoringAsciiCase(rest, "hex")) return ParseHexData(rest.substr(3), value);
    return Fail("the value must be a quoted string, dword:, hex: or - (a text value needs its quotes)");
  }

  // After "hex": an optional "(type)", a colon, and the byte list, which may go on
  // over further lines, each but the last ending in a backslash.
  bool ParseHexData(std::string_view rest, Value* value) {
    std::uint32_t type = 3;  // REG_BINARY
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      // The digits lie between the brackets: for "(2):" `close` is 2 and the one character at 1 is
      // parsed. A missing bracket and a bad number end in the same error.
      const auto number = close == std::string_view::npos ? std::nullopt : ParseHexNumber(rest.substr(1, close - 1), 8);
      if (!number) return Fail("the type of a hex value must be hex(N) with N in hex digits");
      type = *number;
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return Fail("a hex value must be hex: followed by its bytes");
    rest.remove_prefix(1);
    std::string list;
    // The pieces are joined before any byte is parsed. Continuation lines are taken as they stand,
    // so a blank or comment line among them is not skipped: after "01,\" a blank line leaves
    // "01,", which ParseByteList refuses.
    while (!rest.empty() && rest.back() == '\\') {
      list += rest.substr(0, rest.size() - 1);
      if (next_ >= lines_.size()) return Fail("the hex value goes on past the end of the file");
      rest = TrimBlanks(lines_[next_++]);
    }
    list += rest;
    auto bytes = ParseByteList(list);
    if (!bytes) return Fail("the bytes of a hex value must be two hex digits each, separated by commas");
    // Other types, REG_MULTI_SZ among them, keep their raw bytes without any text conversion.
    if (type == kStringType || type == kExpandStringType) return StoreStringData(*bytes, value);
    value->isString = false;
    value->data = std::move(*bytes);
    return true;
  }

  // String data given as bytes: UTF-16LE in version 5.00 files, 8-bit text in
  // REGEDIT4 files; handed out as UTF-8 like every other text.
  bool StoreStringData(const std::vector<std::uint8_t>& bytes, Value* value) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::string> text =
        version_ == Version::Version5 ? Utf16LeToUtf8(raw) : std::optional<std::string>(Windows1252ToUtf8(raw));
    if (!text) return Fail("the string data of the hex value is not UTF-16LE text");
    value->isString = true;
    // No terminator is added here, unlike for quoted strings: in a version 5.00 file hex(1):41,00
    // gives 1 byte, and hex(1):41,00,00,00 gives 2, the second a zero.
    value->data.assign(text->begin(), text->end());
    return true;
  }

  std::vector<std::string_view> lines_;
  std::string_view keyPath_;
  std::size_t next_ = 0;
  Version version_ = Version::Version5;
  Section section_ = Section::None;
  bool keyFound_ = false;
  KeyValues values_;
  ParseError* error_ = nullptr;
};

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

}  // namespace

// An index entry exists only for a filled slot, so the slot is read without a check. The pointer
// leads to the stored value itself, which a later Set or Remove may change or end.
const Value* KeyValues::Find(std::string_view name) const {
  const auto found = index_.find(Folded(name));
  return found == index_.end() ? nullptr : &*slots_[found->second];
}

void KeyValues::Set(Value value) {
  // `index_` maps the folded name to a position in `slots_`. A name already present keeps its
  // position and takes the new value whole, with the new spelling of the name.
  const auto [found, added] = index_.try_emplace(Folded(value.name), slots_.size());
  if (added) {
    slots_.emplace_back(std::move(value));
  } else {
    slots_[found->second] = std::move(value);
  }
}

void KeyValues::Remove(std::string_view name) {
  const auto found = index_.find(Folded(name));
  if (found == index_.end()) return;
  // The slot is emptied and not erased, because erasing would shift the positions that `index_`
  // holds for later values. Setting the name again appends: A, B, then A removed and set once more
  // lists as B, A.
  slots_[found->second].reset();
  index_.erase(found);
}

std::vector<Value> KeyValues::All() const {
  std::vector<Value> values;
  values.reserve(index_.size());
  for (const std::optional<Value>& slot : slots_)
    if (slot) values.push_back(*slot);
  return values;
}

std::optional<KeyValues> ParseKey(std::string_view fileBytes, std::string_view keyPath, ParseError* error) {
  ParseError ignored;
  if (error == nullptr) error = &ignored;
  // Applies to the raw bytes, before any decoding work; a file of exactly the limit passes.
  if (fileBytes.size() > kMaximumFileSize) {
    *error = {0, "the file is larger than the " + std::to_string(kMaximumFileSize) + " bytes allowed"};
    return std::nullopt;
  }
  const std::optional<std::string> text = DecodeFile(fileBytes, error);
  if (!text) return std::nullopt;
  return Parser(SplitLines(*text), keyPath).Run(error);
}

std::string SectionName(std::string_view keyPath) {
  return std::string(kCurrentUserRoots[0]) + "\\" + std::string(keyPath);
}

}  // namespace vesk::platform::registry_file
