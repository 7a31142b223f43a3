/*
 * Turns path text into checked four-byte names and back. ParseFsPath splits the text at the
 * slashes, sends each element through ParseName and a file's extension through ParseExtension,
 * then rebuilds the text from the parsed parts with JoinPath, so that "/logs/temp.1" and
 * "/LOGS/TEMP.1" end up with the same text. ParseFilePath and ParseDirectoryPath add the demand
 * for a kind to its result. Nothing here touches a device or keeps state; a bad path ends in a
 * UsageFailure that quotes the text as typed.
 */
#include "fs_paths.h"

#include <cstring>

#include "extension_rules.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

constexpr int kHighestExtension = 127;
// The library keeps the current directory at most this deep.
constexpr std::size_t kDeepestDirectory = 10;

// The character at `at` whole: a character of UTF-8 takes its continuation bytes.
std::string CharacterAt(const std::string& text, std::size_t at) {
  // With "é" (C3 A9 in UTF-8) the loop takes both bytes, so that the message does not quote half a
  // character.
  std::size_t end = at + 1;
  if (static_cast<unsigned char>(text[at]) >= 0xC0) {
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(at, end - at);
}
constexpr char kPunctuation[] = " !#$%&'-@^_`{}~";

FsName ParseName(const std::string& text, const std::string& path) {
  if (text.empty() || text.size() > 4) {
    throw UsageFailure("\"" + path + "\": a name has 1 to 4 characters, not \"" + text + "\"");
  }
  // Starting from four spaces gives the padding: "log" becomes 'L', 'O', 'G', ' '.
  FsName name{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsNameCharacter(text[i])) {
      throw UsageFailure("\"" + path + "\": '" + CharacterAt(text, i) +
                         "' is not allowed in a name (A-Z, 0-9, space and !#$%&'-@^_`{}~)");
    }
    name[i] = static_cast<std::uint8_t>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]);
  }
  return name;
}

int ParseExtension(const std::string& text, const std::string& path) {
  // The length and digit tests come first, so std::stoi sees one to three digits and cannot throw.
  // Leading zeros pass: "007" is read as 7.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > kHighestExtension) {
    throw UsageFailure("\"" + path + "\": the extension is a number 0 to 102, not \"" + text + "\"");
  }
  const int extension = std::stoi(text);
  const std::string refusal = ExtensionRefusal(extension);
  if (!refusal.empty()) throw UsageFailure("\"" + path + "\": " + refusal);
  return extension;
}

}  // namespace

bool IsNameCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // strchr also finds the terminating zero of kPunctuation, so without the c != 0 test a NUL would
  // count as a name character.
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
         (c != 0 && std::strchr(kPunctuation, c) != nullptr);
}

FsPath ParseFsPath(const std::string& text) {
  if (text.empty() || text[0] != '/') throw UsageFailure("\"" + text + "\": a path begins with / (as in /LOGS/TEMP.1)");
  FsPath path;
  path.text = text;
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= text.size()) {
    const std::size_t end = text.find('/', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A trailing slash is accepted, since the empty part after it has no further slash: "/LOGS/"
    // parses as "/LOGS", while "/LOGS//A" is refused.
    if (part.empty() && end != std::string::npos) throw UsageFailure("\"" + text + "\": an empty element");
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = parts[i].find('.');
    const bool last = i + 1 == parts.size();
    if (dot != std::string::npos && !last) {
      throw UsageFailure("\"" + text + "\": \"" + parts[i] + "\" is a file, not a directory");
    }
    const FsName name = ParseName(parts[i].substr(0, dot), text);
    if (!last) {
      path.directories.push_back(name);
      continue;
    }
    path.leafName = name;
    if (dot != std::string::npos) path.leafExtension = ParseExtension(parts[i].substr(dot + 1), text);
  }
  // A file's own name is no level, so a file may lie in the tenth directory, while a directory
  // path of eleven elements is refused.
  const bool leafIsDirectory = path.leafName && !path.leafExtension;
  if (path.directories.size() + (leafIsDirectory ? 1 : 0) > kDeepestDirectory) {
    throw UsageFailure("\"" + text + "\": directories go at most 10 levels deep");
  }
  // From here on the path is named as the device stores it: upper case.
  std::vector<FsName> all = path.directories;
  if (path.leafName) all.push_back(*path.leafName);
  path.text = JoinPath(all);
  if (path.leafExtension) path.text += "." + std::to_string(*path.leafExtension);
  return path;
}

FsPath ParseFilePath(const std::string& text) {
  FsPath path = ParseFsPath(text);
  if (!path.leafName || !path.leafExtension) {
    throw UsageFailure("\"" + text + "\" names no file: a file has an extension (as in /NOTE.0)");
  }
  return path;
}

FsPath ParseDirectoryPath(const std::string& text) {
  FsPath path = ParseFsPath(text);
  if (path.leafExtension) throw UsageFailure("\"" + text + "\" names a file: a directory has no extension");
  return path;
}

// Reads exactly four bytes from the pointer, which needs no terminator. Spaces inside a name stay.
std::string NameText(const std::uint8_t* name) {
  std::string text(reinterpret_cast<const char*>(name), 4);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string EntryText(const std::uint8_t* name, int extension) {
  return NameText(name) + "." + std::to_string(extension);
}

// The empty list gives "/", so a caller that appends "/NAME" has to treat the root apart or it
// gets two slashes.
std::string JoinPath(const std::vector<FsName>& directories) {
  std::string text;
  for (const FsName& d : directories) text += "/" + NameText(d.data());
  return text.empty() ? "/" : text;
}

}  // namespace vesk::tool
