// Bus files: a JSON document describing the devices of one port (drivers/sim/README.md
// gives the format). Reading takes regular files only, at most kMaximumBusFileBytes,
// and validates everything before a bus is changed; writing replaces the file
// atomically (a temporary file of a unique name beside it, flushed, then renamed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bus.h"
#include "platform/common/file_access.h"
#include "device.h"
#include "vsim32.h"

namespace vsim {

// Far above any real bus (10,000 devices of 1 KB memory take some 21 MB).
inline constexpr std::size_t kMaximumBusFileBytes = 64u * 1024 * 1024;

struct BusDescription {
  std::vector<DeviceSpec> devices;
  std::vector<VsimFault> faults;  // bus faults and device faults (by device index)
};

// Parses and validates a bus file's text. On failure `error` says what is wrong.
bool ParseBusText(const std::string& text, BusDescription& description, std::string& error);
// With `stamp`, also the stamp of the very file that was read (for telling later
// whether another process has replaced it since).
bool ReadBusFile(const std::filesystem::path& path, BusDescription& description, std::string& error,
                 vesk::platform::files::FileStamp* stamp = nullptr);

// Replaces the bus's devices and faults by the description (counters are reset).
// Returns false with `error` when a fault does not fit; the bus is then unchanged.
bool InstallBus(Bus& bus, const BusDescription& description, std::string& error);

std::string BusToText(Bus& bus);
// Makes the folder a bus file is to be written in (and its lock file beside it),
// when missing. False with `error` when it cannot be made.
bool MakeFolderOf(const std::filesystem::path& path, std::string& error);
// With `written`, the stamp of the file written.
bool WriteBusFile(const std::filesystem::path& path, Bus& bus, std::string& error,
                  vesk::platform::files::FileStamp* written = nullptr);

}  // namespace vsim
