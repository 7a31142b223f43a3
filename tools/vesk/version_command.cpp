// vesk version [--type T] [--json]: the library's version text and a port driver's.
#include <iostream>
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "driver_settings.h"
#include "output_format.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "version_text.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct VersionOptions {
  PortOptions port;
  bool json = false;
};

// Asks through QueryDriverVersion and turns a failure into an exception, so the returned text
// comes from a driver that answered.
std::string DriverVersionOf(int portType) {
  const DriverVersion version = QueryDriverVersion(portType);
  // This result is tested ahead of the general failure so that the message can point at the TYPE
  // setting and where it is kept.
  if (version.result == VESK_BUS_NOT_LOADED) {
    throw ToolFailure("cannot load the port driver of port type " + std::to_string(portType) + ": check the TYPE" +
                      std::to_string(portType) + " setting in " + SettingsLocation());
  }
  if (!version.loaded()) {
    throw ResultFailure("asking the port driver of port type " + std::to_string(portType) + " for its version",
                                  version.result);
  }
  return version.text;
}

void RunVersion(const VersionOptions& options) {
  const std::string library = LibraryVersion();
  // The port number is taken for uniformity with the other commands; a version
  // belongs to the port type's driver, whatever the port.
  const std::optional<int> portType = ToPortChoice(options.port).type;
  // Both versions are fetched before anything is written, so a failure in either leaves standard
  // output without a partial answer. Without a port type no driver is queried.
  const std::string driver = portType ? DriverVersionOf(*portType) : std::string();

  if (options.json) {
    nlohmann::json document{{"tool", VESK_TOOL_VERSION}, {"library", library}};
    // Without a port type the "driver" key is absent rather than null.
    if (portType) document["driver"] = {{"port_type", *portType}, {"version", driver}};
    WriteJson(std::cout, document);
    return;
  }
  std::cout << "library: " << library << '\n';
  if (portType) std::cout << "port type " << *portType << " driver: " << driver << '\n';
}

}  // namespace

void AddVersionCommand(CLI::App& app) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The callback's copy of the shared pointer keeps them alive until then, so capturing it by
  // value matters.
  auto options = std::make_shared<VersionOptions>();
  CLI::App* command = app.add_subcommand(
      "version", "Show the library's version text, and with --type the version text of that port type's driver");
  AddPortOptions(*command, options->port, "also show the version of this port type's driver (0..15)");
  command->add_flag("--json", options->json, "print JSON for scripts");
  command->callback([options] { RunVersion(*options); });
}

}  // namespace vesk::tool
