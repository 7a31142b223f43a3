#include "configuration.h"

#include <cstdlib>
#include <string>

namespace vsim {
namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The user's folder for program state: %LOCALAPPDATA% on Windows;
// $XDG_STATE_HOME, else ~/.local/state, elsewhere.
std::optional<std::filesystem::path> UserStateFolder() {
#if defined(_WIN32)
  if (auto local = Environment("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto roaming = Environment("APPDATA")) return std::filesystem::path(*roaming);
  return std::nullopt;
#else
  if (auto state = Environment("XDG_STATE_HOME")) return std::filesystem::path(*state);
  if (auto home = Environment("HOME")) return std::filesystem::path(*home) / ".local" / "state";
  return std::nullopt;
#endif
}

}  // namespace

std::filesystem::path DefaultStateFile() {
  if (auto folder = Environment("VSIM32_STATE_DIR")) return std::filesystem::path(*folder) / "default-bus.json";
  if (auto folder = UserStateFolder()) return *folder / "vsim32" / "default-bus.json";
  return {};
}

BusSource ConfiguredSource(int port) {
  const auto busFile = Environment("VSIM32_BUS");
  const auto busFolder = Environment("VSIM32_BUS_DIR");
  if (port == 0 && busFile) return {BusSource::Kind::File, *busFile};
  if (busFolder) return {BusSource::Kind::File, std::filesystem::path(*busFolder) / ("port" + std::to_string(port) + ".json")};
  if (busFile) return {BusSource::Kind::Empty, {}};
  if (port == 0) return {BusSource::Kind::DefaultBus, DefaultStateFile()};
  return {BusSource::Kind::Empty, {}};
}

}  // namespace vsim
