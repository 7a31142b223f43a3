// How the entries of a device's file system appear as names in a mounted folder,
// and back.
//
// A file NAME.EXT appears as "NAME.EXT": the name's trailing spaces dropped, the
// extension in decimal without leading zeros. A directory appears as "NAME". The
// device stores names upper case and matches them without regard to case, so
// "note.1" finds NOTE.1 and a new "note.1" is stored, and listed, as "NOTE.1".
//
// A name that cannot exist on the device is refused, never renamed: a name part
// longer than four characters is ENAMETOOLONG; an empty name part, a character
// outside the name alphabet, an extension that is not a plain decimal number or
// that no file may have (above 102, or a directory's 127), and a file without an
// extension are EINVAL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fs_paths.h"

namespace vesk::tool::mount {

// One element of a path: a file (with an extension) or a directory (without).
struct EntryName {
  FsName name{' ', ' ', ' ', ' '};
  std::optional<int> extension;  // none: a directory
  bool IsDirectory() const { return !extension; }
  int ExtensionOrDirectory() const { return extension.value_or(kDirectoryExtension); }
  static constexpr int kDirectoryExtension = 127;
};

// The result of mapping a folder name: the entry, or the errno that refuses it.
struct NameMapping {
  EntryName entry;
  int error = 0;  // 0, ENAMETOOLONG or EINVAL
};

// Maps one element ("NOTE.1", "LOGS") to the entry it names.
NameMapping MapName(const std::string& element);

// A path of the mounted folder ("/LOGS/NOTE.1"; "/" is the root).
struct MountPath {
  std::vector<FsName> directories;  // the directories that hold the leaf
  std::optional<EntryName> leaf;    // none: the root
  int error = 0;
};

MountPath MapPath(const std::string& path);

// The path as the device stores it ("/LOGS/NOTE.1"): one text for every spelling.
std::string CanonicalPath(const MountPath& path);

// The entry as the log names it ("NOTE.1", "LOGS").
std::string EntryNameText(const EntryName& name);

// The name an entry of the device shows in the folder; nothing for an entry whose
// stored name has a byte outside the name alphabet (a damaged entry), which the
// folder cannot show.
std::optional<std::string> ShownName(const FsName& name, int extension);

}  // namespace vesk::tool::mount
