// vesk version [--type T] [--json]: the library's version text and a port driver's.
#include <array>
#include <iostream>
#include <memory>

#include "commands.h"
#include "driver_settings.h"
#include "output_format.h"
#include "result_codes.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct VersionOptions {
  std::string type;
  bool json = false;
};

// Room for a driver's version text; its length is the driver's affair.
constexpr std::size_t kDriverVersionRoom = 256;

std::string TextOf(const char* buffer, std::size_t room) {
  std::size_t length = 0;
  while (length < room && buffer[length] != '\0') ++length;
  return std::string(buffer, length);
}

std::string DriverVersion(int portType) {
  PrepareDriverSettings();
  // One byte more than the room the driver is told of, so that the text always ends.
  std::array<char, kDriverVersionRoom + 1> buffer{};
  const short result = LkGetTypeVersion(static_cast<short>(portType), buffer.data());
  if (result == VESK_BUS_NOT_LOADED) {
    throw ToolFailure("cannot load the port driver of port type " + std::to_string(portType) + ": check the TYPE" +
                      std::to_string(portType) + " setting in " + SettingsLocation());
  }
  if (result < 0) {
    throw ToolFailure(FailureText("asking the port driver of port type " + std::to_string(portType) + " for its version",
                                  result));
  }
  return TextOf(buffer.data(), kDriverVersionRoom);
}

void RunVersion(const VersionOptions& options) {
  std::array<char, VESK_VERSION_BUFFER_SIZE + 1> buffer{};
  if (Get_Version(buffer.data()) != 1) throw ToolFailure("the library gave no version text");
  const std::string library = TextOf(buffer.data(), VESK_VERSION_BUFFER_SIZE);

  std::optional<int> portType;
  if (!options.type.empty()) portType = ParseNumber(options.type, "port type", 0, 15);
  const std::string driver = portType ? DriverVersion(*portType) : std::string();

  if (options.json) {
    nlohmann::json document{{"library", library}};
    if (portType) document["driver"] = {{"port_type", *portType}, {"version", driver}};
    WriteJson(std::cout, document);
    return;
  }
  std::cout << "library: " << library << '\n';
  if (portType) std::cout << "port type " << *portType << " driver: " << driver << '\n';
}

}  // namespace

void AddVersionCommand(CLI::App& app) {
  auto options = std::make_shared<VersionOptions>();
  CLI::App* command = app.add_subcommand("version", "Show the library's version text and a port driver's");
  command->add_option("--type", options->type, "also ask the port driver of this port type (0..15)");
  command->add_flag("--json", options->json, "print JSON for scripts");
  command->callback([options] { RunVersion(*options); });
}

}  // namespace vesk::tool
