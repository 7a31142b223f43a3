// Where each port's bus comes from (drivers/sim/README.md, "Configuration").
//
//   VSIM32_BUS        bus file of port 0
//   VSIM32_BUS_DIR    folder of bus files port0.json .. port15.json
//   VSIM32_STATE_DIR  folder of the default bus's state file (default: the user's
//                     state folder, see DefaultStateFolder)
//
// With neither VSIM32_BUS nor VSIM32_BUS_DIR, port 0 holds the built-in default bus,
// kept in the state file so that what is written survives between runs, and the
// other ports are empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vsim {

struct BusSource {
  enum class Kind {
    File,         // a bus file that must exist
    DefaultBus,   // the default bus, persisted in `path` when `path` is not empty
    Empty,        // no devices, nothing persisted
  };
  Kind kind = Kind::Empty;
  std::filesystem::path path;
  // What named the file, for messages: "VSIM32_BUS", "VSIM32_BUS_DIR", "VSIM32_STATE_DIR"
  // or "the user's state folder".
  std::string origin;
};

BusSource ConfiguredSource(int port);

// The default bus's state file, or an empty path when no per-user folder is known.
std::filesystem::path DefaultStateFile();

}  // namespace vsim
