// Reading the settings file of the POSIX platform: a text in the registry-export
// format, as written by the Windows registry editor or by hand.
//
//   Windows Registry Editor Version 5.00        (or REGEDIT4)
//
//   [HKEY_CURRENT_USER\Software\Corvane\Vantor Drivers]
//   "DebugLevel"="4"
//   "Path"="c:\\drivers\\x.dll"
//   "Number"=dword:0000000c
//   "Blob"=hex:01,02,03     (a list may go on over lines that end in a backslash)
//   @="the key's default value"
//   "Gone"=-
//
// The parser is pure: bytes in, the values of one key out. It includes no system
// header, so that it can be tested on its own on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk::platform::registry_file {

// Files larger than this are not read at all (the key then cannot be opened).
inline constexpr std::size_t kMaximumFileSize = 1024 * 1024;

struct Value {
  std::string name;  // UTF-8; empty for the default value "@"
  bool isString;     // REG_SZ and REG_EXPAND_SZ; every other type is "other"
  std::vector<std::uint8_t> data;
};

// The values of one key, in the order in which they first appear in the file.
// Finding, setting and removing a value cost the same however many values the key
// holds (an index by folded name), so that reading a file is linear in its size.
class KeyValues {
 public:
  // Value names compare as the registry compares them: ASCII letters without regard
  // to case; other characters exactly.
  const Value* Find(std::string_view name) const;
  void Set(Value value);
  void Remove(std::string_view name);
  std::vector<Value> All() const;

 private:
  // Removed values leave an empty slot, so that positions in the index stay valid.
  std::vector<std::optional<Value>> slots_;
  std::unordered_map<std::string, std::size_t> index_;  // folded name -> slot
};

// Why a file cannot be used, and where: `line` counts from 1; 0 when the fault
// is not on one line (the file as a whole, or a key missing from it).
struct ParseError {
  std::size_t line = 0;
  std::string message;
};

// Parses a whole file and returns the values of `keyPath` (a path below
// HKEY_CURRENT_USER, such as "Software\Corvane\Vantor Drivers").
//
// Returns nothing when the file is malformed anywhere (bad or missing header, bad
// encoding, a line that is not a section, value, comment or blank, an unterminated
// string, an unknown escape, bad hex digits, a value outside any section), when it
// is larger than kMaximumFileSize, or when it holds no section of that key. A file
// is either read whole or not at all: never half.
//
// Encodings: UTF-16LE with a byte-order mark (what the registry editor writes for
// version 5.00), UTF-8 with or without a byte-order mark, and 8-bit text read as
// Windows-1252 (REGEDIT4 files) when the bytes are not valid UTF-8. Every text is
// handed out as UTF-8: string values (and hex(1)/hex(2) string data, stored as
// UTF-16LE in version 5.00 files and as 8-bit text in REGEDIT4 files) are
// converted to UTF-8, followed by one terminating zero byte, as the registry
// stores REG_SZ. dword values are 4 little-endian bytes; hex values their bytes.
//
// With `error` given, a refusal says where and why.
std::optional<KeyValues> ParseKey(std::string_view fileBytes, std::string_view keyPath, ParseError* error = nullptr);

// The section name used for the key when writing a file.
std::string SectionName(std::string_view keyPath);

}  // namespace vesk::platform::registry_file
