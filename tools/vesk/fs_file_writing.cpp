/*
 * Creates, replaces and looks up entries in the device's current directory, so callers enter the
 * right directory first; MakeDirectory enters the parents itself. ReplaceFile builds on the other
 * functions: FindEntry tells whether there is an old file, and WriteNewFile writes the content,
 * under a temporary name where the memory is rewritable. Failures leave as exceptions, and the
 * handles opened here are closed before a failed write or rename is reported.
 */
#include "fs_file_writing.h"

#include "extension_rules.h"
#include "memory_kinds.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

std::string Plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// A name for the new copy that no entry of the current directory has.
FsName TemporaryName(FsDevice& fs) {
  const std::vector<ListedEntry> entries = fs.List();
  for (int n = 0; n < 100; ++n) {
    // The two digits come from n: 7 gives ~V07 and 42 gives ~V42.
    const FsName name{'~', 'V', static_cast<std::uint8_t>('0' + n / 10), static_cast<std::uint8_t>('0' + n % 10)};
    bool taken = false;
    // Compares names without their extensions, so a ~V00 of any extension, or a directory of that
    // name, rules the name out.
    for (const ListedEntry& e : entries) taken = taken || e.name == name;
    if (!taken) return name;
  }
  throw ToolFailure(fs.Name() + ": no free temporary name (~V00 to ~V99) in the directory for the new copy");
}

}  // namespace

bool MakeDirectory(FsDevice& fs, const std::vector<FsName>& directories, bool parents) {
  bool made = false;
  // With `parents` the loop goes down from the root: for /A/B it makes A in the root, then B in
  // /A. Without, it runs once at full depth, which needs at least one name in the list.
  for (std::size_t depth = parents ? 1 : directories.size(); depth <= directories.size(); ++depth) {
    const std::vector<FsName> parent(directories.begin(), directories.begin() + static_cast<long>(depth) - 1);
    const std::vector<FsName> here(directories.begin(), directories.begin() + static_cast<long>(depth));
    const std::string text = JoinPath(here);
    fs.Enter(parent, JoinPath(parent));
    FsName name = here.back();
    const short r = LkDirectoryMR(fs.handle(), fs.stateBuffer(), VESK_DIRECTORY_MAKE, reinterpret_cast<char*>(name.data()));
    // Overwritten in each round, so the last directory decides: an existing /A with a new /A/B
    // returns true, and false if both exist.
    made = r >= 0;
    // The lookup makes sure that what exists is a directory before the loop descends into it.
    if (r == VESK_FS_EXISTS && parents && FindEntry(fs, here.back(), 127)) continue;
    if (r == VESK_FS_EXISTS) throw MessageWithResult(fs.Name() + ": " + text + " exists already", r);
    if (r == VESK_FS_PATH_NOT_FOUND) {
      throw MessageWithResult(fs.Name() + ": no directory " + JoinPath(parent) + " (vesk mkdir -p makes it too)", r);
    }
    fs.Check(r, "making " + text);
  }
  return made;
}

std::optional<ListedEntry> FindEntry(FsDevice& fs, const FsName& name, int extension) {
  for (const ListedEntry& e : fs.List()) {
    if (e.name == name && e.extension == extension) return e;
  }
  return std::nullopt;
}

void WriteNewFile(FsDevice& fs, const FsPath& path, const std::vector<std::uint8_t>& data) {
  fs.CheckNewFileExtension(*path.leafExtension, path.text);
  auto entry = FileEntryFor(*path.leafName, *path.leafExtension);
  short allowance = 0;
  const short h = LkCreateFile(fs.handle(), fs.stateBuffer(), &allowance, entry.data());
  if (h == VESK_FS_EXISTS) {
    throw MessageWithResult(fs.Name() + ": " + path.text + " exists already (vesk put --force replaces it)", h);
  }
  fs.Check(h, "creating " + path.text);
  // The library reports the free room when it creates the file. Since larger data are refused
  // here, the size also fits the short that the write below takes.
  if (data.size() > static_cast<std::size_t>(allowance)) {
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    throw MessageWithResult(fs.Name() + ": " + Plural(data.size(), "byte") + " do not fit; " +
                                std::to_string(allowance) + " bytes are free for " + path.text,
                            VESK_FS_FULL);
  }
  const short written = LkWriteFile(fs.handle(), fs.stateBuffer(), h, const_cast<std::uint8_t*>(data.data()),
                                    static_cast<short>(data.size()));
  if (written < 0) LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  fs.Check(written, "writing " + path.text);
}

void ReplaceFile(FsDevice& fs, const FsPath& path, const std::vector<std::uint8_t>& data) {
  const std::optional<ListedEntry> old = FindEntry(fs, *path.leafName, *path.leafExtension);
  if (!old) return WriteNewFile(fs, path, data);
  if (old->attribute != 0) {
    throw MessageWithResult(fs.Name() + ": " + path.text + " is read-only (vesk attr " + path.text +
                                " -r makes it writable)",
                            VESK_FS_READ_ONLY);
  }
  // Each call takes an entry of its own: the library writes into the one it gets.
  auto entry = FileEntryFor(*path.leafName, *path.leafExtension);
  if (IsEpromKind(fs.device().family.memoryKind)) {
    fs.Check(LkDeleteFile(fs.handle(), fs.stateBuffer(), entry.data()), "removing the old " + path.text);
    return WriteNewFile(fs, path, data);
  }
  FsPath temporary = path;
  temporary.leafName = TemporaryName(fs);
  // Keeps the path up to its last slash: /A/B.TXT becomes /A/~V00.TXT. The messages use this text,
  // while the calls use the leaf name.
  temporary.text = path.text.substr(0, path.text.rfind('/') + 1) + EntryText(temporary.leafName->data(), *path.leafExtension);
  WriteNewFile(fs, temporary, data);
  const std::string kept = " (the new content is kept as " + temporary.text + ")";
  entry = FileEntryFor(*path.leafName, *path.leafExtension);
  const short removed = LkDeleteFile(fs.handle(), fs.stateBuffer(), entry.data());
  auto copy = FileEntryFor(*temporary.leafName, *path.leafExtension);
  // The old file is still there, so the copy is dropped again. The result of that delete is
  // ignored, so that the message gives the reason the old file could not be removed.
  if (removed < 0) {
    LkDeleteFile(fs.handle(), fs.stateBuffer(), copy.data());
    fs.Check(removed, "removing the old " + path.text);
  }
  copy = FileEntryFor(*temporary.leafName, *path.leafExtension);
  const short h = LkOpenFile(fs.handle(), fs.stateBuffer(), copy.data());
  // From here on the old file is gone and the temporary one holds the only content on the device,
  // so failures carry `kept` to tell where it is.
  if (h < 0) throw ToolFailure(FailureText("opening the new copy of " + path.text, h, ResultGroup::FileSystem) + kept);
  entry = FileEntryFor(*path.leafName, *path.leafExtension);
  const short renamed = LkReNameFile(fs.handle(), fs.stateBuffer(), h, entry.data());
  LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  if (renamed < 0) {
    throw ToolFailure(FailureText("renaming the new copy to " + path.text, renamed, ResultGroup::FileSystem) + kept);
  }
}

}  // namespace vesk::tool
