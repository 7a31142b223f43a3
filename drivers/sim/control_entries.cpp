#include "control_entries.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "default_bus.h"
#include "entry_guard.h"
#include "fault_control.h"
#include "memory_images.h"
#include "port_table.h"

namespace vsim::control {
namespace {

// What an entry touches: only the bus in this process (it looks, or changes what
// the bus file does not take at once: counters, faults), or what is written back
// to the bus file (devices, their memory, alarm and attachment).
enum class Touches { ProcessOnly, BusFile };

// Ends a control entry's own turn at the shared file, however the entry ends.
struct TurnEnd {
  Port& port;
  ~TurnEnd() { port.lock.Release(); }
};

// Runs `body(port)` with the port locked and its bus loaded from its source.
// An entry that changes the bus is, outside a session, a turn at the shared file
// of its own (port_table.h): under the file's lock the bus is taken from the file
// again when another process replaced it, then changed and written back before the
// lock goes, so that no other process's change is lost between the read and the
// write. A write-back that fails gives VSIM_ERROR_FILE with the reason; the change
// then stays pending in memory, as a session's would. Inside a session the
// session's turn holds the lock, and the change is written back with the
// session's (at its next reset or its end).
// An exception (out of memory) gives VSIM_ERROR_ARGUMENT with the reason in
// VsimLastError.
template <typename Body>
int WithPort(int number, Touches touches, Body body) {
  return Guarded<int>(VSIM_ERROR_ARGUMENT, [&]() -> int {
    Port* port = PortAt(number);
    if (port == nullptr) return VSIM_ERROR_PORT;
    std::lock_guard lock(port->mutex);
    if (touches == Touches::ProcessOnly || port->sessions.Any()) {
      if (!EnsureLoaded(*port, number)) return VSIM_ERROR_FILE;
      return body(*port);
    }
    if (!BeginTurn(*port, number)) return VSIM_ERROR_FILE;
    const TurnEnd end{*port};
    const int result = body(*port);
    if (!FlushIfChanged(*port)) return VSIM_ERROR_FILE;
    return result;
  });
}

// The same for the entries that replace the port's bus (no load first).
template <typename Body>
int WithUnloadedPort(int number, Body body) {
  return Guarded<int>(VSIM_ERROR_ARGUMENT, [&]() -> int {
    Port* port = PortAt(number);
    if (port == nullptr) return VSIM_ERROR_PORT;
    return body(*port);
  });
}

template <typename Body>
int WithDevice(int number, int index, Touches touches, Body body) {
  return WithPort(number, touches, [&](Port& port) {
    Device* device = port.bus.DeviceAt(index);
    if (device == nullptr) return VSIM_ERROR_DEVICE;
    return body(port, *device);
  });
}

std::vector<std::uint8_t>* Area(Device& device, int area) {
  switch (area) {
    case VSIM_AREA_DATA: return &device.memory().data;
    case VSIM_AREA_STATUS: return &device.memory().status;
    case VSIM_AREA_EXTRA: return &device.memory().extra;
    default: return nullptr;
  }
}

int AddSpec(Port& port, DeviceSpec spec) {
  if (port.bus.HasRom(spec.rom)) {
    SetLastError("a device with ROM number " + RomToText(spec.rom) + " is on the bus already");
    return VSIM_ERROR_ARGUMENT;
  }
  CompleteMemory(FindFamily(spec.rom[0]), spec.memory);
  port.bus.MarkMemoryChanged();
  return port.bus.AddDevice(std::move(spec));
}

}  // namespace

int VsimLastError(char* buffer, int size) {
  return Guarded<int>(0, [&] {
    const std::string text = LastError();
    if (buffer != nullptr && size > 0) {
      const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
  });
}

int VsimLoadBus(int number, const char* path) {
  return WithUnloadedPort(number, [&](Port& port) {
    if (path == nullptr) return VSIM_ERROR_ARGUMENT;
    BusDescription description;
    std::string error;
    vesk::platform::files::FileStamp stamp;
    if (!ReadBusFile(path, description, error, &stamp)) {
      SetLastError(error);
      return VSIM_ERROR_FILE;
    }
    std::lock_guard lock(port.mutex);
    InstallDescription(port, description, std::filesystem::path(path), stamp);
    return VSIM_OK;
  });
}

int VsimSaveBus(int number, const char* path) {
  return WithPort(number, Touches::ProcessOnly, [&](Port& port) {
    if (path == nullptr && !port.backingFile) {
      SetLastError("port " + std::to_string(number) + " has no bus file to save to");
      return VSIM_ERROR_FILE;
    }
    const std::filesystem::path target = path ? std::filesystem::path(path) : *port.backingFile;
    // The write takes the target's lock, unless this port's session holds it: it
    // never falls into another process's turn at the file.
    vesk::platform::files::FileLock targetLock;
    const bool heldBySession =
        port.lock.held() && port.backingFile && LockFileOf(target) == LockFileOf(*port.backingFile);
    std::string error;
    if (!heldBySession) {
      if (!MakeFolderOf(target, error)) {
        SetLastError(error);
        return VSIM_ERROR_FILE;
      }
      if (!targetLock.Acquire(LockFileOf(target), kLockWaitMilliseconds, &error)) {
        SetLastError("bus file " + target.string() + " cannot be written: " + error);
        return VSIM_ERROR_FILE;
      }
    }
    vesk::platform::files::FileStamp written;
    if (!WriteBusFile(target, port.bus, error, &written)) {
      SetLastError(error);
      return VSIM_ERROR_FILE;
    }
    if (port.backingFile && target == *port.backingFile) {
      port.bus.MarkSaved();
      port.backingStamp = written;
    }
    return VSIM_OK;
  });
}

int VsimClearBus(int number) {
  return WithUnloadedPort(number, [&](Port& port) {
    std::lock_guard lock(port.mutex);
    InstallDescription(port, BusDescription{}, std::nullopt);
    return VSIM_OK;
  });
}

int VsimLoadDefaultBus(int number) {
  return WithUnloadedPort(number, [&](Port& port) {
    std::lock_guard lock(port.mutex);
    InstallDescription(port, DefaultBusDescription(), std::nullopt);
    return VSIM_OK;
  });
}

int VsimReloadBus(int number) {
  return WithUnloadedPort(number, [&](Port& port) {
    std::lock_guard lock(port.mutex);
    FlushInTurn(port);
    port.loaded = false;
    port.backingFile.reset();
    port.bus.Clear();
    return EnsureLoaded(port, number) ? VSIM_OK : VSIM_ERROR_FILE;
  });
}

int VsimAddDevice(int number, int family, uint64_t serial) {
  return WithPort(number, Touches::BusFile, [&](Port& port) {
    if (family < 0 || family > 255 || serial >= (std::uint64_t{1} << 48) || FindFamily(static_cast<std::uint8_t>(family)) == nullptr) {
      SetLastError("family " + std::to_string(family) + " or serial number not valid for a simulated device");
      return VSIM_ERROR_ARGUMENT;
    }
    DeviceSpec spec;
    spec.rom = MakeRom(static_cast<std::uint8_t>(family), serial);
    return AddSpec(port, std::move(spec));
  });
}

int VsimAddDeviceRom(int number, const unsigned char* rom, int flags) {
  return WithPort(number, Touches::BusFile, [&](Port& port) {
    if (rom == nullptr) return VSIM_ERROR_ARGUMENT;
    DeviceSpec spec;
    std::copy(rom, rom + 8, spec.rom.begin());
    if (!RomCrcValid(spec.rom) && !(flags & VSIM_ADD_ALLOW_BAD_CRC)) {
      SetLastError("ROM number " + RomToText(spec.rom) + " has a bad CRC-8 byte");
      return VSIM_ERROR_ARGUMENT;
    }
    if (FindFamily(spec.rom[0]) == nullptr && !(flags & VSIM_ADD_ALLOW_UNKNOWN_FAMILY)) {
      SetLastError("ROM number " + RomToText(spec.rom) + " is of a family the simulator has no model for");
      return VSIM_ERROR_ARGUMENT;
    }
    return AddSpec(port, std::move(spec));
  });
}

int VsimRemoveDevice(int number, int index) {
  return WithPort(number, Touches::BusFile, [&](Port& port) {
    if (!port.bus.RemoveDevice(index)) return VSIM_ERROR_DEVICE;
    port.bus.MarkMemoryChanged();
    return VSIM_OK;
  });
}

int VsimDeviceCount(int number) {
  return WithPort(number, Touches::ProcessOnly, [](Port& port) { return port.bus.DeviceCount(); });
}

int VsimGetDeviceRom(int number, int index, unsigned char* rom) {
  return WithDevice(number, index, Touches::ProcessOnly, [&](Port&, Device& device) {
    if (rom == nullptr) return VSIM_ERROR_ARGUMENT;
    std::copy(device.rom().begin(), device.rom().end(), rom);
    return VSIM_OK;
  });
}

int VsimAttachDevice(int number, int index, int attached) {
  return WithDevice(number, index, Touches::BusFile, [&](Port& port, Device& device) {
    device.setAttached(attached != 0);
    if (attached == 0) port.bus.Forget(&device);
    port.bus.MarkMemoryChanged();
    return VSIM_OK;
  });
}

int VsimGetDeviceSpeed(int number, int index) {
  return WithDevice(number, index, Touches::ProcessOnly,
                    [](Port&, Device& device) { return device.speed() == Speed::Overdrive ? 1 : 0; });
}

int VsimSetAlarm(int number, int index, int alarm) {
  return WithDevice(number, index, Touches::BusFile, [&](Port& port, Device& device) {
    device.setAlarm(alarm != 0);
    port.bus.MarkMemoryChanged();
    return VSIM_OK;
  });
}

int VsimGetAlarm(int number, int index) {
  return WithDevice(number, index, Touches::ProcessOnly, [](Port&, Device& device) { return device.alarm() ? 1 : 0; });
}

int VsimMemorySize(int number, int index, int area) {
  return WithDevice(number, index, Touches::ProcessOnly, [&](Port&, Device& device) {
    auto* image = Area(device, area);
    return image ? static_cast<int>(image->size()) : VSIM_ERROR_ARGUMENT;
  });
}

int VsimReadMemory(int number, int index, int area, int offset, unsigned char* buffer, int length) {
  return WithDevice(number, index, Touches::ProcessOnly, [&](Port&, Device& device) {
    auto* image = Area(device, area);
    if (image == nullptr || buffer == nullptr || length < 0) return VSIM_ERROR_ARGUMENT;
    if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > image->size()) return VSIM_ERROR_RANGE;
    std::copy_n(image->begin() + offset, length, buffer);
    return length;
  });
}

int VsimWriteMemory(int number, int index, int area, int offset, const unsigned char* buffer, int length) {
  return WithDevice(number, index, Touches::BusFile, [&](Port& port, Device& device) {
    auto* image = Area(device, area);
    if (image == nullptr || buffer == nullptr || length < 0) return VSIM_ERROR_ARGUMENT;
    if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > image->size()) return VSIM_ERROR_RANGE;
    std::copy_n(buffer, length, image->begin() + offset);
    port.bus.MarkMemoryChanged();
    return length;
  });
}

int VsimGetCounters(int number, VsimCounters* counters) {
  return WithPort(number, Touches::ProcessOnly, [&](Port& port) {
    if (counters == nullptr) return VSIM_ERROR_ARGUMENT;
    *counters = port.bus.counters();
    return VSIM_OK;
  });
}

int VsimResetCounters(int number) {
  return WithPort(number, Touches::ProcessOnly, [](Port& port) {
    port.bus.ResetCounters();
    return VSIM_OK;
  });
}

int VsimSetFault(int number, const VsimFault* fault) {
  return WithPort(number, Touches::ProcessOnly, [&](Port& port) {
    if (fault == nullptr) return VSIM_ERROR_ARGUMENT;
    if (auto problem = ApplyFault(port.bus, *fault)) {
      SetLastError(*problem);
      return port.bus.DeviceAt(fault->device) == nullptr && IsDeviceFault(fault->kind) ? VSIM_ERROR_DEVICE
                                                                                         : VSIM_ERROR_ARGUMENT;
    }
    return VSIM_OK;
  });
}

int VsimClearFaults(int number) {
  return WithPort(number, Touches::ProcessOnly, [](Port& port) {
    port.bus.ClearFaults();
    return VSIM_OK;
  });
}

}  // namespace vsim::control
