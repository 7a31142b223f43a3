/*
 * Wraps the device for one operation and turns the library's two kinds of failure, a negative
 * result and a ToolFailure, into a negative errno. Enter() makes a directory current, and the
 * listing and reading calls then work in that directory. A writer calls BeginChange() first and
 * Finish() last; jobOpen_ links the two.
 */
#include "mount/operation_session.h"

#include <cerrno>

#include "memory_kinds.h"
#include "mount/mount_log.h"
#include "mount/result_errors.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool::mount {

OperationSession::OperationSession(const MountTarget& target) : fs_(target.port, target.device), device_(fs_.Name()) {}

bool OperationSession::IsEprom() const { return IsEpromKind(fs_.device().family.memoryKind); }

int OperationSession::Enter(const std::vector<FsName>& directories) {
  // A device holds no directory deeper than ten levels.
  if (directories.size() > 10) return -ENOENT;
  const short r = fs_.ChangeDirectory(directories);
  if (r < 0) return ErrorFor(r, device_ + ": entering " + JoinPath(directories));
  return 0;
}

int OperationSession::List(std::vector<ListedEntry>& entries) {
  try {
    entries = fs_.List();
    return 0;
  } catch (const ToolFailure& failure) {
    Log(failure.what());
    return -EIO;
  }
}

int OperationSession::Find(const EntryName& name, ListedEntry& found) {
  std::vector<ListedEntry> entries;
  if (const int r = List(entries); r != 0) return r;
  for (const ListedEntry& e : entries) {
    // The extension is compared as well as the name, so "A.1" is not found when only "A.2" is
    // there.
    if (e.name == name.name && e.extension == name.ExtensionOrDirectory()) {
      found = e;
      return 0;
    }
  }
  return -ENOENT;
}

int OperationSession::Length(const ListedEntry& entry, std::size_t& length) {
  const char* what = "";
  const short r = fs_.TryFileLength(entry.name, entry.extension, what);
  if (r < 0) return ErrorFor(r, device_ + ": " + what + EntryText(entry.name.data(), entry.extension));
  // The result doubles as the length: the largest file, 256 * 28 = 7168 bytes, still fits a short.
  length = static_cast<std::size_t>(r);
  return 0;
}

int OperationSession::Read(const EntryName& name, std::vector<std::uint8_t>& content) {
  const int extension = name.ExtensionOrDirectory();
  const char* what = "";
  const short r = fs_.TryReadFile(name.name, extension, content, what);
  if (r < 0) return ErrorFor(r, device_ + ": " + what + EntryText(name.name.data(), extension));
  return 0;
}

int OperationSession::BeginChange() {
  // A rewritable device needs no job, and a job already open is kept, so calling this again within
  // one operation is harmless.
  if (!IsEprom() || jobOpen_) return 0;
  const short r = LkCreateProgramJob(fs_.handle(), fs_.stateBuffer());
  if (r < 0) return ErrorFor(r, device_ + ": opening a program job");
  jobOpen_ = true;
  return 0;
}

int OperationSession::Finish() {
  if (jobOpen_) {
    // Cleared before the job is programmed, so that a second Finish() after a failure does not
    // program it again.
    jobOpen_ = false;
    const short r = LkDoProgramJob(fs_.handle(), fs_.stateBuffer());
    if (r < 0) return ErrorFor(r, device_ + ": programming the job");
  }
  try {
    fs_.Finish();
  } catch (const ToolFailure& failure) {
    Log(failure.what());
    return -EIO;
  }
  return 0;
}

}  // namespace vesk::tool::mount
