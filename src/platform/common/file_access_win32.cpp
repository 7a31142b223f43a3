// Files on Windows. A path that names something other than a disk file (a folder,
// a pipe, a console or other device) is refused before any read.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "platform/common/file_access.h"
#include "platform/common/read_outcome.h"
#include "platform/common/temporary_files.h"

namespace vesk::platform::files {
namespace {

// Turns a system error code into text that fits inside a sentence. A code the system has no
// message for gives "error " and its number.
std::string ErrorText(DWORD error) {
  char text[256] = {0};
  // Inserts are ignored because some system messages hold placeholders such as %1, and no
  // arguments are passed to fill them.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof text, nullptr);
  std::string message(text, length);
  // System messages usually end in a full stop and a line break, which would cut the caller's
  // sentence: "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A leading separator is itself the folder: "/a.txt" gives "/", while "d/a.txt" gives "d".
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The file's index on its volume names the file itself: every replacement is a new
// file with a new index, however close in time two writes come (times alone can
// repeat within their resolution).
FileStamp StampOfOpenFile(HANDLE file) {
  // Without this information the stamp stays at its defaults, so `exists` is false although the
  // file is open.
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return {};
  FileStamp stamp;
  stamp.exists = true;
  stamp.identity = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  // Indexes are unique only within one volume, so the serial number is mixed in. High 1, low 2 and
  // serial 0xABCD give 0x1ABCD0002.
  stamp.identity ^= static_cast<std::uint64_t>(information.dwVolumeSerialNumber) << 16;
  stamp.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  stamp.changed = (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                  information.ftLastWriteTime.dwLowDateTime;
  return stamp;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryNameFor(const std::string& path) {
  // The salt is drawn once per process; the atomic counter is what keeps names apart between
  // threads and successive calls.
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  const std::size_t slash = path.find_last_of("/\\");
  // The separator stays with the folder, and a bare name gets an empty folder, so the temporary
  // file lands beside the target in either case.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return folder + detail::TemporaryName(NameOf(path), detail::ThisProcessId(), salt, counter.fetch_add(1));
}

}  // namespace

namespace detail {

std::uint32_t ThisProcessId() { return GetCurrentProcessId(); }

// Doubt counts as running, so a living writer's file is not taken for a leftover. An id since
// reused by another process also counts as running.
bool ProcessRunning(std::uint32_t processId) {
  if (processId == 0) return false;
  // SYNCHRONIZE is the right that the wait below needs on the handle.
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId);
  // No such process: ERROR_INVALID_PARAMETER. Any other refusal (access denied) is
  // a process that runs.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A handle can outlive its process: only one that has not ended still runs.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace detail

std::string FollowLinks(const std::string& path) {
  // These are the attributes of the link itself, not of its target, so a plain file or a missing
  // path returns here without being opened.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  // Opening follows the whole chain; the open file's own name is the end of it.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  char name[MAX_PATH * 4] = {0};
  const DWORD length = GetFinalPathNameByHandleA(file, name, sizeof name, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  // For a buffer that is too small the call returns the size it needs, so a length at or beyond
  // the buffer means that `name` holds no usable path.
  if (length == 0 || length >= sizeof name) return path;
  std::string target(name, length);
  // The longer prefix has to be tested first: "\\?\UNC\server\share\f" becomes "\\server\share\f",
  // whereas the shorter test would leave "UNC\server\share\f".
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + target.substr(8);
  if (target.rfind("\\\\?\\", 0) == 0) return target.substr(4);
  return target;
}

int RemoveStaleTemporaries(const std::string& path) {
  // Links are resolved first because ReplaceWholeFile puts its temporary files in the folder of
  // the link's target.
  const std::string target = FollowLinks(path);
  return detail::RemoveTemporariesOfEndedWriters(FolderOf(target), NameOf(target));
}

ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  ReadOutcome outcome;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A missing folder on the way counts as a missing file too.
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    outcome.status = missing ? ReadStatus::Missing : ReadStatus::Failed;
    outcome.problem = missing ? "does not exist" : "cannot be opened: " + ErrorText(error);
    return outcome;
  }
  // Tested before the open, which would refuse a folder with a mere access error and hide the
  // reason.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    outcome.status = ReadStatus::NotRegular;
    outcome.problem = "is a folder, not a file";
    return outcome;
  }
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The status keeps its default, Failed, here and wherever a branch below sets only `problem`.
    outcome.problem = "cannot be opened: " + ErrorText(GetLastError());
    return outcome;
  }
  LARGE_INTEGER size{};
  // The type is checked on the open handle, ahead of the size and the first read, so a pipe cannot
  // block the process in ReadFile.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    outcome.status = ReadStatus::NotRegular;
    outcome.problem = "is a device or pipe, not a regular file";
  } else if (!GetFileSizeEx(file, &size)) {
    outcome.problem = "cannot be examined: " + ErrorText(GetLastError());
  } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    outcome.status = ReadStatus::TooLarge;
    outcome.problem = "is larger than the " + std::to_string(maxBytes) + " bytes allowed";
  } else {
    // One byte more than the size reveals growth: for a 100-byte file the buffer has 101, and
    // `used` reaching 101 means that the file grew meanwhile.
    std::string content(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t used = 0;
    bool failed = false;
    while (used < content.size()) {
      DWORD got = 0;
      if (!ReadFile(file, content.data() + used, static_cast<DWORD>(content.size() - used), &got, nullptr)) {
        failed = true;
        break;
      }
      // Success with no bytes is the end of the file, the normal way out of this loop.
      if (got == 0) break;
      used += got;
    }
    detail::SettleRead(outcome, std::move(content), used, failed ? ErrorText(GetLastError()) : std::string());
    // Taken through the handle that was read, so it describes that file even if the path names
    // another by now.
    outcome.stamp = StampOfOpenFile(file);
  }
  CloseHandle(file);
  return outcome;
}

// `problem` is written without a check on every failure, so it must not be null; `written` may be.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string* problem, FileStamp* written) {
  // Through a link: its target is replaced, from a temporary file in the target's
  // folder, and the link stays a link.
  const std::string target = FollowLinks(path);
  const std::string shown = target == path ? path : path + " (a link to " + target + ")";
  const std::string temporary = TemporaryNameFor(target);
  // CREATE_NEW fails on any existing name, a link planted there included.
  const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  // Nothing is deleted here: a file that already has this name was not made by this call.
  if (file == INVALID_HANDLE_VALUE) {
    *problem = shown + " cannot be written: no temporary file can be made in " + FolderOf(target) + " (" +
               ErrorText(GetLastError()) + ")";
    return false;
  }
  std::size_t done = 0;
  bool complete = true;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    // Pieces of at most 1 MiB keep the length within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    // A write that succeeds with no progress counts as a failure, or the loop would never end.
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      complete = false;
      break;
    }
    done += wrote;
  }
  // The flush comes before the rename, so that the target's name never passes to data not yet on
  // disk. The error text is built before the cleanup calls can change the last error.
  if (!complete || !FlushFileBuffers(file)) {
    *problem = shown + " cannot be written: " + ErrorText(GetLastError()) + " (the file keeps its old contents)";
    CloseHandle(file);
    // The handle shares nothing, so the file can be deleted only once it is closed; the rename
    // below needs the close as well.
    DeleteFileA(temporary.c_str());
    return false;
  }
  const FileStamp stamp = StampOfOpenFile(file);
  CloseHandle(file);
  // Windows refuses to replace a file that a reader has open at that moment (a
  // reader of the bus file, another process reading it whole): such reads take
  // milliseconds, so the rename is tried again for a while before it is a failure.
  constexpr DWORD kRenameWaitMilliseconds = 2000;
  constexpr DWORD kRenamePollMilliseconds = 2;
  for (DWORD waited = 0;; waited += kRenamePollMilliseconds) {
    // Without MOVEFILE_COPY_ALLOWED the move cannot turn into a copy, which a reader could see
    // half done.
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      if (written != nullptr) *written = stamp;
      return true;
    }
    const DWORD error = GetLastError();
    // Access denied is also the answer for a read-only target, so that failure is reported only
    // after the whole wait.
    const bool heldOpen = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!heldOpen || waited >= kRenameWaitMilliseconds) {
      *problem = shown + " cannot be replaced: " + ErrorText(error) + " (the file keeps its old contents)";
      DeleteFileA(temporary.c_str());
      return false;
    }
    Sleep(kRenamePollMilliseconds);
  }
}

FileStamp StampOf(const std::string& path) {
  // Asking for attributes alone lets the open succeed even while another process holds the file
  // without sharing it.
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Any failed open gives the stamp of a file that does not exist, not just a missing file.
  if (file == INVALID_HANDLE_VALUE) return {};
  const FileStamp stamp = StampOfOpenFile(file);
  CloseHandle(file);
  return stamp;
}

bool FileLock::Acquire(const std::string& lockPath, std::uint32_t waitMilliseconds, std::string* problem) {
  // An object holds one lock at most; acquiring again gives up the earlier one first, even if the
  // new attempt then fails.
  Release();
  const HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = "the lock file " + lockPath + " cannot be opened: " + ErrorText(GetLastError());
    return false;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *problem = "the lock file " + lockPath + " is not a regular file";
    CloseHandle(file);
    return false;
  }
  constexpr std::uint32_t kPollMilliseconds = 2;
  for (std::uint32_t waited = 0;; waited += kPollMilliseconds) {
    OVERLAPPED whole{};
    // One byte at offset 0 stands for the whole file. Windows allows a lock past the end, so an
    // empty lock file works.
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      // The handle stays open for as long as the lock is held; on every other way out it is closed
      // below.
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      *problem = "the lock file " + lockPath + " cannot be locked: " + ErrorText(error);
      break;
    }
    // Tested after a try, so a wait of 0 still tries once; a wait of 5 tries at 0, 2, 4 and 6.
    if (waited >= waitMilliseconds) {
      *problem = "another process has held " + lockPath + " for " + std::to_string(waitMilliseconds / 1000) +
                 " s: the file is in use";
      break;
    }
    Sleep(kPollMilliseconds);
  }
  CloseHandle(file);
  return false;
}

void FileLock::Release() {
  // Makes a repeated call harmless, as when the destructor follows an explicit Release.
  if (handle_ == kNone) return;
  // Closing the handle drops the lock.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  // Forgotten at once, because Windows may give the same handle value to another object, which a
  // second close would hit.
  handle_ = kNone;
}

}  // namespace vesk::platform::files
