#include "mount/write_back.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "mount/mount_log.h"
#include "mount/replacement_record.h"
#include "mount/result_errors.h"
#include "vesk32.h"

namespace vesk::tool::mount {
namespace {

constexpr short kAppendOperation = 1;
constexpr short kWriteAtOperation = 0;

std::string Describe(OperationSession& session, const EntryName& name) {
  return session.fs().Name() + ": " + EntryNameText(name);
}

// The first two temporary names that `entries` does not hold.
int FreeTemporaryNames(const std::vector<ListedEntry>& entries, const EntryName& target, EntryName& fresh,
                       EntryName& kept) {
  int found = 0;
  for (int n = 0; n < TemporaryNameCount() && found < 2; ++n) {
    const EntryName candidate = TemporaryName(target, n);
    bool taken = false;
    for (const ListedEntry& e : entries) taken = taken || e.name == candidate.name;
    if (taken) continue;
    (found == 0 ? fresh : kept) = candidate;
    ++found;
  }
  return found == 2 ? 0 : -ENOSPC;
}

}  // namespace

int WriteNewFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content) {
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

int RenameFile(OperationSession& session, const EntryName& from, const EntryName& to) {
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

namespace {

// The record and then the new content under `fresh`. Where a file of the record's
// name is a user's, or the device has room for the new content but not for the
// record too, the replacement goes without a record (and says so in the log): the
// file still ends up old or new, but a cut during the rename that gives the new
// content the file's name leaves both under the temporary names, for the user.
int WriteRecordAndContent(OperationSession& session, const std::vector<ListedEntry>& entries,
                          const ReplacementRecord& record, const std::vector<std::uint8_t>& content, bool& recorded) {
  const EntryName recordName = RecordName();
  recorded = false;
  const bool recordTaken = std::any_of(entries.begin(), entries.end(),
                                       [](const ListedEntry& e) { return IsRecordName(e.name, e.extension); });
  if (recordTaken) {
    // A record the recovery could not settle yet: its temporary names are not free.
    std::vector<std::uint8_t> held;
    if (const int r = session.Read(recordName, held); r != 0) return r;
    if (ParseRecord(held)) {
      Log(Describe(session, record.target) + ": an earlier replacement in this directory is not settled yet");
      return -EIO;
    }
    Log(Describe(session, recordName) + " is not the mount's; " + EntryNameText(record.target) +
        " is replaced without a record");
  } else {
    const int r = WriteNewFile(session, recordName, EncodeRecord(record));
    if (r != 0 && r != -ENOSPC) return r;
    recorded = r == 0;
  }
  int written = WriteNewFile(session, record.fresh, content);
  if (written == -ENOSPC && recorded && DeleteFile(session, recordName) == 0) {
    recorded = false;
    written = WriteNewFile(session, record.fresh, content);
  }
  if (written != 0) {
    if (recorded) DeleteFile(session, recordName);
    return written;
  }
  if (!recorded && !recordTaken) {
    Log(Describe(session, record.target) + ": no room for the replacement's record; it is replaced without one");
  }
  return 0;
}

// The replacement of an existing file, in the steps write_back.h names. Until the
// new content has the file's name a failure undoes what was done, and a cut is
// undone by the recovery.
int ReplaceBeside(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content,
                  bool& recordLeft) {
  std::vector<ListedEntry> entries;
  if (const int r = session.List(entries); r != 0) return r;
  EntryName fresh, kept;
  if (const int r = FreeTemporaryNames(entries, name, fresh, kept); r != 0) return r;
  const EntryName recordName = RecordName();
  bool recorded = false;
  if (const int r = WriteRecordAndContent(session, entries, {name, fresh, kept}, content, recorded); r != 0) return r;
  // Undoes the steps so far, the old content back under the file's name first; what
  // cannot be undone now the recovery undoes from the record.
  const auto undo = [&](int result, bool renamedAside) {
    const bool back = !renamedAside || RenameFile(session, kept, name) == 0;
    const bool cleared = back && DeleteFile(session, fresh) == 0;
    if (cleared && recorded) DeleteFile(session, recordName);
    if (!cleared && !recorded) {
      Log(Describe(session, name) + ": the replacement could not be undone; the new content is in " + EntryNameText(fresh) +
          (back ? "" : ", the old content in " + EntryNameText(kept)));
    }
    return result;
  };
  if (const int r = RenameFile(session, name, kept); r != 0) return undo(r, false);
  if (const int r = RenameFile(session, fresh, name); r != 0) return undo(r, true);
  // The new content has the file's name: the replacement has taken effect. What is
  // left of it, the recovery deletes.
  if (DeleteFile(session, kept) != 0) {
    if (!recorded) Log(Describe(session, name) + " is replaced, but its old content stays in " + EntryNameText(kept));
    recordLeft = recorded;
  } else if (recorded && DeleteFile(session, recordName) != 0) {
    recordLeft = true;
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
                   bool existing, bool& recordLeft) {
  recordLeft = false;
  if (!existing) return WriteNewFile(session, name, content);
  if (!session.IsEprom()) return ReplaceBeside(session, name, content, recordLeft);
  if (const int r = DeleteFile(session, name); r != 0) return r;
  return WriteNewFile(session, name, content);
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
