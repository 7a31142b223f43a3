// One session on a port, with the state buffer that every operation above the bus
// primitives takes, and what the tool asks of the bus through it: the devices that
// answer a search, the current device and its family description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/state_buffer.h"  // RomNumber, the library's own type of a ROM number

namespace vesk::tool {

// The port to open; a missing value is taken from the default port setting.
struct PortChoice {
  std::optional<int> number;
  std::optional<int> type;
};

// What the family table says about a device.
struct FamilyInfo {
  bool known = false;  // false: the family is not in the table; the other fields are 0
  int pageCount = 0;
  int pageLength = 0;
  int statusPageCount = 0;
  int statusPageLength = 0;
  bool overdriveCapable = false;
  int memoryKind = 0;
  std::string text;

  int MemoryBytes() const { return pageCount * pageLength; }
};

// Which devices a search asks for.
enum class SearchKind { All, Alarm };

// A listing stops after this many devices, so that a bus that never reports its
// last device cannot keep the tool running.
constexpr std::size_t kMaxDevicesListed = 10000;

class BusSession {
 public:
  // Starts the session; throws ToolFailure when the settings cannot be used, the
  // port or port type (given or from the default port setting) is outside 0..15,
  // the driver cannot be loaded or the port cannot be opened; a driver that keeps
  // a reason of its own (the simulator's: which file, which field, what to do; the
  // serial driver's: which device and why it cannot be opened) has it shown.
  explicit BusSession(const PortChoice& choice);
  // Ends the session if Finish() did not; a failure then is only warned about.
  ~BusSession();

  // Ends the session and checks that it ended well: a driver that writes device
  // memory back (the simulator's bus file) says here when it could not. Throws
  // ToolFailure then. Commands that change a device call it before they report
  // success.
  void Finish();
  BusSession(const BusSession&) = delete;
  BusSession& operator=(const BusSession&) = delete;

  int handle() const { return handle_; }
  unsigned char* stateBuffer() { return stateBuffer_.data(); }
  // "port 0 of port type 0", for messages.
  std::string PortName() const;

  // Every device that answers, in search order. With a family code, the family
  // search: from the first device of that family up to the first of another.
  // Stops early (with a warning on stderr) at a ROM number seen before or after
  // kMaxDevicesListed devices. Throws ToolFailure when the search fails, and when the
  // line of a driver that watches it failed during the search (with the driver's
  // reason: no echo, a shorted line, echoes out of step), so that an empty list
  // means a working line on which no device answered.
  std::vector<RomNumber> ListDevices(SearchKind kind, std::optional<int> family = std::nullopt);

  RomNumber CurrentRom();
  // Makes the device current for the operations that follow.
  void SelectDevice(const RomNumber& rom);
  // The family description of the current device.
  FamilyInfo DescribeCurrentDevice();

 private:
  // The reason the port driver keeps for its last failure, when it keeps one.
  std::string DriverReason() const;

  int portNumber_ = 0;
  int portType_ = 0;
  int handle_ = 0;
  bool open_ = false;
  std::vector<unsigned char> stateBuffer_;
};

}  // namespace vesk::tool
