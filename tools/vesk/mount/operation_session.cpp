#include "mount/operation_session.h"

#include <algorithm>
#include <array>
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
  std::array<unsigned char, VESK_PATH_BUFFER_SIZE> path{};
  path[0] = static_cast<unsigned char>(directories.size());
  path[1] = '\\';
  for (std::size_t i = 0; i < directories.size(); ++i) std::copy(directories[i].begin(), directories[i].end(), path.begin() + 2 + 4 * i);
  const short r = LkChangeDirectory(fs_.handle(), fs_.stateBuffer(), VESK_DIRECTORY_SET, path.data());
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
    if (e.name == name.name && e.extension == name.ExtensionOrDirectory()) {
      found = e;
      return 0;
    }
  }
  return -ENOENT;
}

int OperationSession::Length(const ListedEntry& entry, std::size_t& length) {
  auto record = FileEntryFor(entry.name, entry.extension);
  const short h = LkOpenFile(fs_.handle(), fs_.stateBuffer(), record.data());
  if (h < 0) return ErrorFor(h, device_ + ": opening " + EntryText(entry.name.data(), entry.extension));
  const short r = LkReadFile(fs_.handle(), fs_.stateBuffer(), h, nullptr, -1);
  LkCloseFile(fs_.handle(), fs_.stateBuffer(), h);
  if (r < 0) return ErrorFor(r, device_ + ": reading " + EntryText(entry.name.data(), entry.extension));
  length = static_cast<std::size_t>(r);
  return 0;
}

int OperationSession::Read(const EntryName& name, std::vector<std::uint8_t>& content) {
  const int extension = name.ExtensionOrDirectory();
  auto record = FileEntryFor(name.name, extension);
  const std::string what = EntryText(name.name.data(), extension);
  const short h = LkOpenFile(fs_.handle(), fs_.stateBuffer(), record.data());
  if (h < 0) return ErrorFor(h, device_ + ": opening " + what);
  // The largest file a device can hold, and the 8 extra bytes of a special file.
  content.assign(256 * 28 + 8, 0);
  const short r = LkReadFile(fs_.handle(), fs_.stateBuffer(), h, content.data(), static_cast<short>(content.size()));
  LkCloseFile(fs_.handle(), fs_.stateBuffer(), h);
  if (r < 0) return ErrorFor(r, device_ + ": reading " + what);
  content.resize(static_cast<std::size_t>(r));
  return 0;
}

int OperationSession::BeginChange() {
  if (!IsEprom() || jobOpen_) return 0;
  const short r = LkCreateProgramJob(fs_.handle(), fs_.stateBuffer());
  if (r < 0) return ErrorFor(r, device_ + ": opening a program job");
  jobOpen_ = true;
  return 0;
}

int OperationSession::Finish() {
  if (jobOpen_) {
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
