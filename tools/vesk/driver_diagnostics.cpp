#include "driver_diagnostics.h"

#include <algorithm>
#include <array>

#include "driver_settings.h"
#include "process_environment.h"
#include "vser32.h"
#include "vsim32.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr int kReasonRoom = 2048;

// The text an error entry gave (its length, or negative for none), as a string.
std::string ReasonText(std::string text, int length) {
  text.resize(static_cast<std::size_t>(std::max(0, std::min(length, kReasonRoom - 1))));
  return text;
}

// The error entries differ in form: the simulator keeps one process-wide text
// (drivers/sim/vsim32.h), the serial driver one per port (drivers/serial/vser32.h).
// Each is called through its own declared type: on 32-bit Windows a call with the
// wrong arguments would unbalance the stack.
std::string SimulatorReason(void* entry, int) {
  std::string text(kReasonRoom, '\0');
  const int length = reinterpret_cast<VsimLastErrorFunction>(entry)(text.data(), kReasonRoom);
  return ReasonText(std::move(text), length);
}

std::string SerialReason(void* entry, int port) {
  std::string text(kReasonRoom, '\0');
  const int length = reinterpret_cast<VserLastErrorFunction>(entry)(port, text.data(), kReasonRoom);
  return ReasonText(std::move(text), length);
}

// Ports are 0 to 15: a driver's per-port values are read for each.
constexpr int kHighestPort = 15;

struct KnownDriver {
  const char* lastErrorEntry;
  std::string (*readReason)(void* entry, int port);
  std::vector<const char*> perPortValues;  // names without the port number
};

// The simulated bus keeps its settings in its bus files, not in the settings.
const std::array<KnownDriver, 2>& KnownDrivers() {
  static const std::array<KnownDriver, 2> drivers{{
      {"VsimLastError", SimulatorReason, {}},
      {"VserLastError", SerialReason, {"SerialPort", "SerialPullup"}},
  }};
  return drivers;
}

// The table's entry of the loaded driver, with its error entry, or null.
const KnownDriver* Recognise(const std::string& driverFile, void** entry) {
  for (const KnownDriver& driver : KnownDrivers()) {
    void* found = LoadedLibraryEntry(driverFile, driver.lastErrorEntry);
    if (found == nullptr) continue;
    if (entry != nullptr) *entry = found;
    return &driver;
  }
  return nullptr;
}

}  // namespace

std::optional<LineReport> DriverLineReport(const std::string& driverFile, int port) {
  void* entry = LoadedLibraryEntry(driverFile, "VserGetLineStatus");
  if (entry == nullptr) return std::nullopt;
  VserLineStatus status{};
  if (reinterpret_cast<VserGetLineStatusFunction>(entry)(port, &status) != VESK_OK) return std::nullopt;
  LineReport report;
  report.failures = status.failures;
  report.lastReset = status.last_reset;
  report.roundTripMicroseconds = status.round_trip_us;
  report.lowLatency = status.low_latency;
  report.latencyTimerMs = status.latency_timer_ms;
  status.latency_note[sizeof status.latency_note - 1] = '\0';
  report.latencyNote = status.latency_note;
  return report;
}

std::string LastDriverError(const std::string& driverFile, int port) {
  void* entry = nullptr;
  const KnownDriver* driver = Recognise(driverFile, &entry);
  return driver == nullptr ? std::string() : driver->readReason(entry, port);
}

std::vector<DriverPortValue> DriverPortValues(const std::string& driverFile) {
  std::vector<DriverPortValue> values;
  const KnownDriver* driver = Recognise(driverFile, nullptr);
  if (driver == nullptr) return values;
  for (int port = 0; port <= kHighestPort; ++port) {
    for (const char* prefix : driver->perPortValues) {
      const std::string name = prefix + std::to_string(port);
      if (std::optional<std::string> text = SettingText(name)) values.push_back({port, name, *text});
    }
  }
  return values;
}

}  // namespace vesk::tool
