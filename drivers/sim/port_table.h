// The simulator's 16 ports, each its own bus, with its sessions, its backing bus
// file and the process-wide last-error text. Every entry locks the port it works on.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "bus.h"
#include "bus_file.h"

namespace vsim {

inline constexpr int kPortCount = 16;

struct Port {
  std::mutex mutex;
  Bus bus;
  bool loaded = false;  // the bus was taken from its source (or set by a control entry)
  std::optional<std::filesystem::path> backingFile;  // where memory changes are written back
  std::uint16_t sessionTypes = 0;                    // bit t: a session of port type t is open
};

// Null outside 0..15.
Port* PortAt(int number);

// Takes the port's bus from its configured source unless it is loaded already.
// Call with the port locked. False (and the last error set) when the source fails.
bool EnsureLoaded(Port& port, int number);
// Replaces the port's bus by the description; `backing` becomes its backing file.
void InstallDescription(Port& port, const BusDescription& description, std::optional<std::filesystem::path> backing);
// Writes the bus back to its backing file when device memory changed.
bool FlushIfChanged(Port& port);

void SetLastError(const std::string& text);
std::string LastError();

}  // namespace vsim
