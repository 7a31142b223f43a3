#include "mount/write_back.h"

#include <cerrno>
#include <string>

#include "mount/mount_log.h"
#include "mount/result_errors.h"
#include "vesk32.h"

namespace vesk::tool::mount {
namespace {

constexpr char kTemporaryMark = '~';
constexpr char kTemporaryDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kTemporaryDigitCount = 36;
constexpr short kAppendOperation = 1;
constexpr short kWriteAtOperation = 0;

std::string Describe(OperationSession& session, const EntryName& name) {
  return session.fs().Name() + ": " + EntryText(name.name.data(), name.ExtensionOrDirectory());
}

// The first temporary name that the current directory does not hold, other than
// `besides`.
int FreeTemporaryName(OperationSession& session, const EntryName& target, const FsName& besides,
                      EntryName& temporary) {
  std::vector<ListedEntry> entries;
  if (const int r = session.List(entries); r != 0) return r;
  temporary = target;
  for (int n = 0; n < kTemporaryDigitCount * kTemporaryDigitCount * kTemporaryDigitCount; ++n) {
    temporary.name = {static_cast<std::uint8_t>(kTemporaryMark),
                      static_cast<std::uint8_t>(kTemporaryDigits[n / (kTemporaryDigitCount * kTemporaryDigitCount)]),
                      static_cast<std::uint8_t>(kTemporaryDigits[n / kTemporaryDigitCount % kTemporaryDigitCount]),
                      static_cast<std::uint8_t>(kTemporaryDigits[n % kTemporaryDigitCount])};
    bool taken = temporary.name == besides;
    for (const ListedEntry& e : entries) taken = taken || e.name == temporary.name;
    if (!taken) return 0;
  }
  return -ENOSPC;
}

int CreateAndWrite(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content) {
  FsDevice& fs = session.fs();
  auto record = FileEntryFor(name.name, name.ExtensionOrDirectory());
  short allowance = 0;
  const short h = LkCreateFile(fs.handle(), fs.stateBuffer(), &allowance, record.data());
  if (h < 0) return ErrorFor(h, "creating " + Describe(session, name));
  if (content.size() > static_cast<std::size_t>(allowance)) {
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    return -ENOSPC;
  }
  std::vector<std::uint8_t> data = content;
  const short r = LkWriteFile(fs.handle(), fs.stateBuffer(), h, data.data(), static_cast<short>(data.size()));
  if (r < 0) {
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    return ErrorFor(r, "writing " + Describe(session, name));
  }
  return 0;
}

int Rename(OperationSession& session, const EntryName& from, const EntryName& to) {
  FsDevice& fs = session.fs();
  auto record = FileEntryFor(from.name, from.ExtensionOrDirectory());
  const short h = LkOpenFile(fs.handle(), fs.stateBuffer(), record.data());
  if (h < 0) return ErrorFor(h, "opening " + Describe(session, from));
  auto target = FileEntryFor(to.name, to.ExtensionOrDirectory());
  const short r = LkReNameFile(fs.handle(), fs.stateBuffer(), h, target.data());
  if (r < 0) {
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    return ErrorFor(r, "renaming " + Describe(session, from));
  }
  return 0;
}

int ReplaceBeside(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content) {
  EntryName fresh;
  if (const int r = FreeTemporaryName(session, name, {}, fresh); r != 0) return r;
  if (const int r = CreateAndWrite(session, fresh, content); r != 0) return r;
  EntryName kept;
  if (const int r = FreeTemporaryName(session, name, fresh.name, kept); r != 0) {
    DeleteFile(session, fresh);
    return r;
  }
  if (const int r = Rename(session, name, kept); r != 0) {
    DeleteFile(session, fresh);
    return r;
  }
  if (const int r = Rename(session, fresh, name); r != 0) {
    Log(Describe(session, name) + ": the new content could not take the file's name; it is in " +
        EntryText(fresh.name.data(), fresh.ExtensionOrDirectory()) + ", the old content in " +
        EntryText(kept.name.data(), kept.ExtensionOrDirectory()));
    return r;
  }
  if (const int r = DeleteFile(session, kept); r != 0) {
    Log(Describe(session, name) + " is replaced, but its old content stays in " +
        EntryText(kept.name.data(), kept.ExtensionOrDirectory()));
  }
  return 0;
}

// The runs of bytes that differ, each written at its offset.
int WriteChangedRuns(OperationSession& session, short handle, const EntryName& name,
                     const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  FsDevice& fs = session.fs();
  std::size_t i = 0;
  while (i < after.size()) {
    if (i < before.size() && before[i] == after[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < after.size() && !(end < before.size() && before[end] == after[end])) ++end;
    std::vector<std::uint8_t> run(after.begin() + static_cast<std::ptrdiff_t>(i),
                                  after.begin() + static_cast<std::ptrdiff_t>(end));
    const short r = LkWriteAddFile(fs.handle(), fs.stateBuffer(), handle, kWriteAtOperation, static_cast<short>(i),
                                   run.data(), static_cast<short>(run.size()));
    if (r < 0) return ErrorFor(r, "writing into " + Describe(session, name));
    i = end;
  }
  return 0;
}

}  // namespace

int DeleteFile(OperationSession& session, const EntryName& name) {
  auto record = FileEntryFor(name.name, name.ExtensionOrDirectory());
  const short r = LkDeleteFile(session.fs().handle(), session.fs().stateBuffer(), record.data());
  return r < 0 ? ErrorFor(r, "deleting " + Describe(session, name)) : 0;
}

int WriteWholeFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content,
                   bool existing) {
  if (!existing) return CreateAndWrite(session, name, content);
  if (!session.IsEprom()) return ReplaceBeside(session, name, content);
  if (const int r = DeleteFile(session, name); r != 0) return r;
  return CreateAndWrite(session, name, content);
}

int WriteAddFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& before,
                 const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& appended, bool existing) {
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if ((before[i] & after[i]) != after[i]) return -EPERM;
  }
  FsDevice& fs = session.fs();
  auto record = FileEntryFor(name.name, name.ExtensionOrDirectory());
  short allowance = 0;
  const short h = existing ? LkOpenFile(fs.handle(), fs.stateBuffer(), record.data())
                           : LkCreateFile(fs.handle(), fs.stateBuffer(), &allowance, record.data());
  if (h < 0) return ErrorFor(h, (existing ? "opening " : "creating ") + Describe(session, name));
  int result = WriteChangedRuns(session, h, name, before, after);
  // A new add file's entry is made by its first write, even of no bytes.
  if (result == 0 && (!appended.empty() || (!existing && after.empty()))) {
    std::vector<std::uint8_t> data = appended;
    const short r = LkWriteAddFile(fs.handle(), fs.stateBuffer(), h, kAppendOperation, 0, data.data(),
                                   static_cast<short>(data.size()));
    if (r < 0) result = ErrorFor(r, "appending to " + Describe(session, name));
  }
  LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  return result;
}

}  // namespace vesk::tool::mount
