/*
 * Turns the path arguments of a command into parsed paths, listing a directory of the device for
 * each one that holds * or ?. CheckPathSyntax handles the part that needs no device, so commands
 * call it before they open one; ExpandPaths then parses again and resolves the globs. Both go
 * through ParseFor, which applies the rules of the kind of entry wanted.
 */
#include "fs_globs.h"

#include <cctype>

#include "tool_failure.h"

namespace vesk::tool {
namespace {

FsPath ParseFor(const std::string& text, EntryKind kind) {
  switch (kind) {
    case EntryKind::File: return ParseFilePath(text);
    case EntryKind::Directory: return ParseDirectoryPath(text);
    case EntryKind::Any: break;
  }
  return ParseFsPath(text);
}

bool MatchFrom(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n) {
  while (p < pattern.size()) {
    if (pattern[p] == '*') {
      // Tries every length for the star, from nothing to the whole rest: for A*.T and AB.T it
      // fails with the star empty, then matches with B.
      for (std::size_t rest = n; rest <= name.size(); ++rest) {
        if (MatchFrom(pattern, p + 1, name, rest)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    // Case does not matter: a?.txt matches AB.TXT.
    const bool same = pattern[p] == '?' || std::toupper(static_cast<unsigned char>(pattern[p])) ==
                                               std::toupper(static_cast<unsigned char>(name[n]));
    if (!same) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

bool KindSuits(const ListedEntry& entry, EntryKind kind) {
  if (kind == EntryKind::File) return !entry.IsDirectory();
  if (kind == EntryKind::Directory) return entry.IsDirectory();
  return true;
}

}  // namespace

bool HasGlob(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool GlobMatches(const std::string& pattern, const std::string& name) { return MatchFrom(pattern, 0, name, 0); }

// Paths keep the order of the arguments, and one that two arguments name appears twice. Entering
// directories changes the current one, so callers enter again for each path.
std::vector<FsPath> ExpandPaths(FsDevice& fs, const std::vector<std::string>& arguments, EntryKind kind) {
  std::vector<FsPath> paths;
  for (const std::string& argument : arguments) {
    if (!HasGlob(argument)) {
      paths.push_back(ParseFor(argument, kind));
      continue;
    }
    const std::size_t slash = argument.rfind('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? "/" : argument.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? argument : argument.substr(slash + 1);
    if (HasGlob(folder)) throw UsageFailure("\"" + argument + "\": a glob goes in the last element of a path only");
    if (!folder.empty() && folder[0] != '/') throw UsageFailure("\"" + argument + "\": a path begins with /");
    const FsPath directory = ParseDirectoryPath(folder);
    std::vector<FsName> directories = directory.directories;
    if (directory.leafName) directories.push_back(*directory.leafName);
    fs.Enter(directories, directory.text);
    const std::string prefix = directories.empty() ? "" : JoinPath(directories);
    std::size_t matched = 0;
    for (const ListedEntry& entry : fs.List()) {
      if (!KindSuits(entry, kind)) continue;
      const std::string name = entry.IsDirectory() ? NameText(entry.name.data()) : EntryText(entry.name.data(), entry.extension);
      if (!GlobMatches(pattern, name)) continue;
      // Goes through the parser like a typed path, so callers cannot tell the two apart.
      paths.push_back(ParseFor(prefix + "/" + name, kind));
      ++matched;
    }
    // Counted per argument: matches of another argument do not excuse this one.
    if (matched == 0) {
      const char* what = kind == EntryKind::File ? "file" : kind == EntryKind::Directory ? "directory" : "entry";
      throw ToolFailure(fs.Name() + ": no " + std::string(what) + " matches " + argument);
    }
  }
  return paths;
}

void CheckPathSyntax(const std::vector<std::string>& arguments, EntryKind kind) {
  for (const std::string& argument : arguments) {
    // Arguments with a glob wait for ExpandPaths, which checks their folder part itself.
    if (!HasGlob(argument)) ParseFor(argument, kind);
  }
}

}  // namespace vesk::tool
