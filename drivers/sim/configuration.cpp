/*
 * Picks the source of a port's bus from three environment variables, with a fixed precedence
 * between them. The environment is read again on each call, and this code does not look whether
 * the path it returns exists. A variable set to an empty string counts as unset.
 */
#include "configuration.h"

#include <cstdlib>
#include <string>

#include "platform/common/user_paths.h"

namespace vsim {
namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::filesystem::path DefaultStateFile() {
  if (auto folder = Environment("VSIM32_STATE_DIR")) return std::filesystem::path(*folder) / "default-bus.json";
  // The user's state folder as the library itself works it out.
  const std::string folder = vesk::platform::user_paths::StateFolder();
  if (!folder.empty()) return std::filesystem::path(folder) / "vsim32" / "default-bus.json";
  return {};
}

BusSource ConfiguredSource(int port) {
  const auto busFile = Environment("VSIM32_BUS");
  const auto busFolder = Environment("VSIM32_BUS_DIR");
  // With both variables set, port 0 takes the file in VSIM32_BUS and port 3 takes port3.json from
  // the folder.
  if (port == 0 && busFile) return {BusSource::Kind::File, *busFile, "VSIM32_BUS"};
  if (busFolder) {
    return {BusSource::Kind::File, std::filesystem::path(*busFolder) / ("port" + std::to_string(port) + ".json"),
            "VSIM32_BUS_DIR"};
  }
  if (busFile) return {BusSource::Kind::Empty, {}, {}};
  if (port == 0) {
    return {BusSource::Kind::DefaultBus, DefaultStateFile(),
            Environment("VSIM32_STATE_DIR") ? "VSIM32_STATE_DIR" : "the user's state folder"};
  }
  return {BusSource::Kind::Empty, {}, {}};
}

}  // namespace vsim
