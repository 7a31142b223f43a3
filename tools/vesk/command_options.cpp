/*
 * Registers the shared port and device options and turns what was typed into checked choices.
 * Values stay plain text while the command line is parsed, and an empty text means not given; the
 * To functions run later, parse what is there and leave the rest unset, so that BusSession can
 * fall back on the default port.
 */
#include "command_options.h"

#include "device_speed.h"
#include "text_parsing.h"

namespace vesk::tool {

void AddPortOptions(CLI::App& command, PortOptions& options, const std::string& typeHelp) {
  command.add_option("--port", options.number, "port number 0..15 (default: the DefaultPortNum setting)")
      ->type_name("N");
  command
      .add_option("--type", options.type,
                  typeHelp.empty() ? "port type 0..15 (default: the DefaultPortType setting)" : typeHelp)
      ->type_name("N");
}

void AddDeviceOptions(CLI::App& command, DeviceOptions& options) {
  AddPortOptions(command, options.port);
  CLI::Option* rom =
      command.add_option("--rom", options.rom, "the device with this ROM number (16 hex digits)")->type_name("ROM");
  CLI::Option* family =
      command.add_option("--family", options.family, "the first device of this family (hex)")->type_name("XX");
  // The parser itself refuses --rom together with --family, so ToDeviceChoice need not decide
  // between them.
  rom->excludes(family);
  command.add_flag("--json", options.json, "print JSON for scripts");
}

PortChoice ToPortChoice(const PortOptions& options) {
  PortChoice choice;
  if (!options.number.empty()) choice.number = ParseNumber(options.number, "port number", 0, 15);
  if (!options.type.empty()) choice.type = ParseNumber(options.type, "port type", 0, 15);
  return choice;
}

DeviceChoice ToDeviceChoice(const DeviceOptions& options) {
  DeviceChoice choice;
  if (!options.rom.empty()) choice.rom = ParseRom(options.rom);
  if (!options.family.empty()) choice.family = ParseFamily(options.family);
  // The speed is not part of DeviceOptions; it is asked for separately.
  choice.speed = RequestedSpeed();
  return choice;
}

}  // namespace vesk::tool
