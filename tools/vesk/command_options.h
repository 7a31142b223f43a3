// Options that several commands share: the port, the device and --json.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "bus_session.h"
#include "device_choice.h"

namespace vesk::tool {

struct PortOptions {
  std::string number;  // empty: the default port
  std::string type;    // empty: the default port type
};

struct DeviceOptions {
  PortOptions port;
  std::string rom;     // empty: not chosen by ROM number
  std::string family;  // empty: not chosen by family
  bool json = false;
};

// --port N and --type T; typeHelp replaces the help text of --type for a command
// where the type means something else than the port to open.
void AddPortOptions(CLI::App& command, PortOptions& options, const std::string& typeHelp = "");
// --port, --type, --rom HEX | --family XX, --json.
void AddDeviceOptions(CLI::App& command, DeviceOptions& options);

// The values, checked; throws a usage failure for a value that cannot be used.
PortChoice ToPortChoice(const PortOptions& options);
DeviceChoice ToDeviceChoice(const DeviceOptions& options);

}  // namespace vesk::tool
