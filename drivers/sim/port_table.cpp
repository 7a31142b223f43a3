#include "port_table.h"

#include <array>

#include "configuration.h"
#include "default_bus.h"

namespace vsim {
namespace {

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
    for (Port& port : ports_) {
      std::lock_guard lock(port.mutex);
      FlushIfChanged(port);
    }
  }
  std::array<Port, kPortCount> ports_;
};

PortTable& Table() {
  static PortTable table;
  return table;
}

}  // namespace

Port* PortAt(int number) {
  if (number < 0 || number >= kPortCount) return nullptr;
  return &Table().ports_[static_cast<std::size_t>(number)];
}

void InstallDescription(Port& port, const BusDescription& description, std::optional<std::filesystem::path> backing) {
  std::string ignored;
  InstallBus(port.bus, description, ignored);  // a parsed description always installs
  port.backingFile = std::move(backing);
  port.loaded = true;
}

bool EnsureLoaded(Port& port, int number) {
  if (port.loaded) return true;
  const BusSource source = ConfiguredSource(number);
  BusDescription description;
  std::string error;
  switch (source.kind) {
    case BusSource::Kind::Empty: InstallDescription(port, description, std::nullopt); return true;
    case BusSource::Kind::File:
      if (!ReadBusFile(source.path, description, error)) {
        SetLastError("port " + std::to_string(number) + ": " + error);
        return false;
      }
      InstallDescription(port, description, source.path);
      return true;
    case BusSource::Kind::DefaultBus: {
      std::optional<std::filesystem::path> backing;
      if (!source.path.empty()) backing = source.path;
      std::error_code ec;
      if (backing && std::filesystem::exists(*backing, ec)) {
        if (!ReadBusFile(*backing, description, error)) {
          SetLastError("port " + std::to_string(number) + ": the default bus's state file is damaged (" + error +
                       "); delete it to start again from the built-in bus");
          return false;
        }
      } else {
        description = DefaultBusDescription();
      }
      InstallDescription(port, description, backing);
      return true;
    }
  }
  return false;
}

bool FlushIfChanged(Port& port) {
  if (!port.bus.MemoryChanged() || !port.backingFile) return true;
  std::string error;
  if (!WriteBusFile(*port.backingFile, port.bus, error)) {
    SetLastError(error);
    return false;
  }
  port.bus.MarkSaved();
  return true;
}

void SetLastError(const std::string& text) {
  std::lock_guard lock(ErrorMutex());
  ErrorText() = text;
}

std::string LastError() {
  std::lock_guard lock(ErrorMutex());
  return ErrorText();
}

}  // namespace vsim
