#include "port_table.h"

#include "configuration.h"
#include "default_bus.h"

namespace vsim {
namespace {

namespace files = vesk::platform::files;

std::mutex& ErrorMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& ErrorText() {
  static std::string text;
  return text;
}

// Ports live as long as the module; at unload every changed bus is written back.
class PortTable {
 public:
  // The error text is made first so that it outlives the table.
  PortTable() {
    ErrorMutex();
    ErrorText();
  }
  ~PortTable() {
    for (Port& port : sessions_.ports()) {
      std::lock_guard lock(port.mutex);
      FlushInTurn(port);
      port.lock.Release();
    }
  }
  vdrv::SessionTable<Port> sessions_;
};

PortTable& Table() {
  static PortTable table;
  return table;
}

std::string PortPrefix(int number) { return "port " + std::to_string(number) + ": "; }

// The file whose lock a session on the port takes: the backing file of a loaded
// bus, else the file its source names. Nothing for a bus that lives in memory only.
std::optional<std::filesystem::path> SharedFile(const Port& port, const BusSource& source) {
  if (port.loaded) return port.backingFile;
  if (source.kind == BusSource::Kind::Empty || source.path.empty()) return std::nullopt;
  return source.path;
}

bool LockSharedFile(Port& port, int number, const std::filesystem::path& file, const BusSource& source) {
  std::error_code ec;
  if (!port.loaded && source.kind == BusSource::Kind::File && !std::filesystem::is_regular_file(file, ec)) {
    return true;  // nothing to share: the load refuses what is missing or not a file
  }
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
    // The default bus's state folder is made at the first run.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      SetLastError(PortPrefix(number) + "the folder " + file.parent_path().string() + " of " + file.string() +
                   " (from " + source.origin + ") cannot be made: " + ec.message());
      return false;
    }
  }
  std::string problem;
  if (!port.lock.Acquire(LockFileOf(file), kLockWaitMilliseconds, &problem)) {
    SetLastError(PortPrefix(number) + "bus file " + file.string() + " cannot be shared: " + problem);
    return false;
  }
  // A writer killed during a write-back left its temporary file: this turn's
  // write-back is the one that counts now.
  files::RemoveStaleTemporaries(file.string());
  return true;
}

// Another process wrote the backing file in its turn: take the bus from it again,
// unless this process has changes of its own still to write.
bool Refresh(Port& port, int number) {
  if (!port.backingFile || port.bus.MemoryChanged()) return true;
  if (files::StampOf(port.backingFile->string()) == port.backingStamp) return true;
  BusDescription description;
  std::string error;
  files::FileStamp stamp;
  if (!ReadBusFile(*port.backingFile, description, error, &stamp)) {
    SetLastError(PortPrefix(number) + error);
    return false;
  }
  InstallDescription(port, description, port.backingFile, stamp);
  return true;
}

}  // namespace

Port* PortAt(int number) { return Table().sessions_.At(number); }

vdrv::LockedPort<Port> FindSession(int session) { return Table().sessions_.Find(session); }

void InstallDescription(Port& port, const BusDescription& description, std::optional<std::filesystem::path> backing,
                        files::FileStamp stamp) {
  std::string ignored;
  InstallBus(port.bus, description, ignored);  // a parsed description always installs
  port.backingFile = std::move(backing);
  // The stamp of what was read, never one taken afterwards: another process may
  // have replaced the file in between, and its write must not pass for ours.
  port.backingStamp = port.backingFile ? stamp : files::FileStamp{};
  port.loaded = true;
}

bool EnsureLoaded(Port& port, int number) {
  if (port.loaded) return true;
  const BusSource source = ConfiguredSource(number);
  BusDescription description;
  std::string error;
  files::FileStamp stamp;
  switch (source.kind) {
    case BusSource::Kind::Empty: InstallDescription(port, description, std::nullopt); return true;
    case BusSource::Kind::File:
      if (!ReadBusFile(source.path, description, error, &stamp)) {
        std::error_code ec;
        const bool missing = !files::StampOf(source.path.string()).exists;
        const bool regular = std::filesystem::is_regular_file(source.path, ec);
        SetLastError(PortPrefix(number) + error + " (named by " + source.origin + "; " +
                     (missing    ? "point it at an existing bus file, or unset it to use the default bus"
                      : !regular ? "point it at a bus file, a regular file of JSON text"
                                 : "correct the file as drivers/sim/README.md, Bus files, describes") +
                     ")");
        return false;
      }
      InstallDescription(port, description, source.path, stamp);
      return true;
    case BusSource::Kind::DefaultBus: {
      std::optional<std::filesystem::path> backing;
      if (!source.path.empty()) backing = source.path;
      if (backing && files::StampOf(backing->string()).exists) {
        if (!ReadBusFile(*backing, description, error, &stamp)) {
          SetLastError(PortPrefix(number) + "the default bus's state file is damaged (" + error +
                       "); delete it to start again from the built-in bus");
          return false;
        }
      } else {
        description = DefaultBusDescription();
      }
      InstallDescription(port, description, backing, stamp);
      return true;
    }
  }
  return false;
}

bool FlushIfChanged(Port& port) {
  if (!port.bus.MemoryChanged() || !port.backingFile) return true;
  std::string error;
  files::FileStamp written;
  if (!WriteBusFile(*port.backingFile, port.bus, error, &written)) {
    SetLastError(error + "; the changes of this session are not saved");
    return false;
  }
  port.backingStamp = written;
  port.bus.MarkSaved();
  return true;
}

std::string LockFileOf(const std::filesystem::path& busFile) {
  return files::FollowLinks(busFile.string()) + ".lock";
}

bool BeginTurn(Port& port, int number) {
  const BusSource source = port.loaded ? BusSource{} : ConfiguredSource(number);
  if (const auto file = SharedFile(port, source); file && !LockSharedFile(port, number, *file, source)) return false;
  if (!EnsureLoaded(port, number) || !Refresh(port, number)) {
    port.lock.Release();
    return false;
  }
  return true;
}

bool FlushInTurn(Port& port) {
  if (port.lock.held() || !port.bus.MemoryChanged() || !port.backingFile) return FlushIfChanged(port);
  std::string problem;
  if (!port.lock.Acquire(LockFileOf(*port.backingFile), kLockWaitMilliseconds, &problem)) {
    SetLastError("bus file " + port.backingFile->string() + " cannot be written back: " + problem);
    return false;
  }
  const bool saved = FlushIfChanged(port);
  port.lock.Release();
  return saved;
}

bool OpenSession(Port& port, int number, int type) {
  if (!port.sessions.Any() && !BeginTurn(port, number)) return false;
  port.sessions.Open(type);
  return true;
}

bool CloseSession(Port& port, int type) {
  port.sessions.Close(type);
  const bool saved = FlushIfChanged(port);
  if (!port.sessions.Any()) port.lock.Release();
  return saved;
}

void SetLastError(const std::string& text) noexcept {
  try {
    std::lock_guard lock(ErrorMutex());
    ErrorText() = text;
  } catch (...) {
    // Out of memory for the text: the result code still tells the caller.
  }
}

std::string LastError() {
  std::lock_guard lock(ErrorMutex());
  return ErrorText();
}

}  // namespace vsim
