/*
 * Translates between the text of a path and the padded four-character names and extension numbers
 * of the device. MapPath splits a path and hands each element to MapName, which checks the name
 * part and the extension separately; the first refusal ends the work and travels up as a positive
 * errno. CanonicalPath and ShownName go the other way, from stored entry to text.
 */
#include "mount/mount_names.h"

#include <cerrno>

namespace vesk::tool::mount {
namespace {

constexpr std::size_t kNameLength = 4;
// Ordinary files 0..99, add files 100, the one-page special files 101 and 102;
// which of them a device takes is the library's to say.
constexpr int kHighestFileExtension = 102;

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int MapNamePart(const std::string& text, FsName& name) {
  if (text.empty()) return EINVAL;
  if (text.size() > kNameLength) return ENAMETOOLONG;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsNameCharacter(text[i])) return EINVAL;
    // The rest of the name keeps the spaces EntryName starts with, so "ab" becomes "AB" and two
    // spaces.
    name[i] = static_cast<std::uint8_t>(UpperCase(text[i]));
  }
  return 0;
}

// A plain decimal number, so that every file has exactly one name: "1", not "01".
std::optional<int> MapExtension(const std::string& text) {
  // At most three digits also keeps std::stoi below from overflowing.
  if (text.empty() || text.size() > 3) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  const int value = std::stoi(text);
  if (value > kHighestFileExtension) return std::nullopt;
  return value;
}

}  // namespace

NameMapping MapName(const std::string& element) {
  NameMapping mapping;
  const std::size_t dot = element.find('.');
  // Without a dot, substr takes the whole element and the entry stays a directory. ".git" has an
  // empty name part and fails here; "A.1.2" fails below, on the extension "1.2".
  mapping.error = MapNamePart(element.substr(0, dot), mapping.entry.name);
  if (mapping.error != 0 || dot == std::string::npos) return mapping;
  const std::optional<int> extension = MapExtension(element.substr(dot + 1));
  if (!extension) {
    mapping.error = EINVAL;
    return mapping;
  }
  mapping.entry.extension = extension;
  return mapping;
}

MountPath MapPath(const std::string& path) {
  MountPath mapped;
  std::vector<std::string> elements;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty elements are skipped, so "//LOGS/" equals "/LOGS" and "/" yields the root.
    if (end > start) elements.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const NameMapping mapping = MapName(elements[i]);
    if (mapping.error != 0) {
      // The leaf is still empty here, just as for the root, so callers must test error before
      // leaf.
      mapped.error = mapping.error;
      return mapped;
    }
    if (i + 1 == elements.size()) {
      mapped.leaf = mapping.entry;
    } else if (!mapping.entry.IsDirectory()) {
      mapped.error = ENOTDIR;
      return mapped;
    } else {
      mapped.directories.push_back(mapping.entry.name);
    }
  }
  return mapped;
}

std::string CanonicalPath(const MountPath& path) {
  std::vector<FsName> all = path.directories;
  if (!path.leaf) return JoinPath(all);
  all.push_back(path.leaf->name);
  std::string text = JoinPath(all);
  if (path.leaf->extension) text += "." + std::to_string(*path.leaf->extension);
  return text;
}

std::string EntryNameText(const EntryName& name) { return EntryText(name.name.data(), name.ExtensionOrDirectory()); }

std::optional<std::string> ShownName(const FsName& name, int extension) {
  std::string text = NameText(name.data());
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!IsNameCharacter(c)) return std::nullopt;
  }
  // Tested before the limit below, which would otherwise hide directories, as 127 is above 102.
  if (extension == EntryName::kDirectoryExtension) return text;
  if (extension > kHighestFileExtension) return std::nullopt;
  return text + "." + std::to_string(extension);
}

}  // namespace vesk::tool::mount
