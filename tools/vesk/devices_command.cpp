// vesk devices: the devices that answer on a port, with what the family table says
// about each.
#include <iomanip>
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "driver_settings.h"
#include "output_format.h"
#include "text_parsing.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

// Both filters are off by default. An empty family means that no family filter was given, since
// RunDevices parses the text only when there is some.
struct DevicesOptions {
  PortOptions port;
  bool alarm = false;
  std::string family;
  bool json = false;
};

struct ListedDevice {
  RomNumber rom;
  FamilyInfo family;
};

// Gives only the start of a sentence, which RunDevices ends with the port's name. With both
// filters set it reads: no device of family XX in an alarm condition.
std::string WhatWasSought(bool alarm, std::optional<int> family) {
  std::string what = "no device";
  if (family) what += " of family " + ByteText(*family);
  if (alarm) what += " in an alarm condition";
  return what;
}

void WriteTable(const std::vector<ListedDevice>& devices, const std::string& portName) {
  // std::left stays set on the stream, but setw holds for the next field only, so each row repeats
  // the widths 18, 8 and 22. A longer text is not cut; it pushes the rest of its row to the right.
  std::cout << std::left << std::setw(18) << "ROM number" << std::setw(8) << "family" << std::setw(22) << "memory"
            << "description\n";
  for (const ListedDevice& device : devices) {
    std::cout << std::setw(18) << RomText(device.rom) << std::setw(8) << ByteText(device.rom[0]) << std::setw(22)
              << MemorySummary(device.family) << (device.family.known ? device.family.text : "family not in the table")
              << '\n';
  }
  std::cout << devices.size() << (devices.size() == 1 ? " device" : " devices") << " on " << portName << '\n';
}

void WriteJsonList(const std::vector<ListedDevice>& devices) {
  nlohmann::json list = nlohmann::json::array();
  for (const ListedDevice& device : devices) {
    list.push_back({{"rom", RomText(device.rom)}, {"family", ByteText(device.rom[0])}, {"family_code", device.rom[0]},
                    {"family_table", FamilyJson(device.family)}});
  }
  WriteJson(std::cout, list);
}

void RunDevices(const DevicesOptions& options) {
  std::optional<int> family;
  if (!options.family.empty()) family = ParseFamily(options.family);
  ShowSettingsNote();
  BusSession session(ToPortChoice(options.port));

  const SearchKind kind = options.alarm ? SearchKind::Alarm : SearchKind::All;
  const std::vector<RomNumber> found = session.ListDevices(kind, family);
  std::vector<ListedDevice> devices;
  // The search has ended before the first selection. DescribeCurrentDevice takes no ROM number, so
  // each device must be selected right before it is described.
  for (const RomNumber& rom : found) {
    session.SelectDevice(rom);
    devices.push_back({rom, session.DescribeCurrentDevice()});
  }

  // An empty result still prints an empty JSON array, so a script has something to parse, and then
  // ends in the failure below. The table is left out in that case.
  if (options.json) {
    WriteJsonList(devices);
  } else if (!devices.empty()) {
    WriteTable(devices, session.PortName());
  }
  if (devices.empty()) throw ToolFailure(WhatWasSought(options.alarm, family) + " answered on " + session.PortName());
}

}  // namespace

void AddDevicesCommand(CLI::App& app) {
  // CLI11 keeps references to the bound fields and runs the callback during parsing, after this
  // function has returned. The callback's copy of the shared pointer keeps the options alive until
  // then.
  auto options = std::make_shared<DevicesOptions>();
  CLI::App* command = app.add_subcommand("devices", "List the devices that answer on a port");
  AddPortOptions(*command, options->port);
  command->add_flag("--alarm", options->alarm, "only devices in an alarm condition");
  command->add_option("--family", options->family, "only devices of this family (hex, such as 0B)")->type_name("XX");
  command->add_flag("--json", options->json, "print a JSON array for scripts");
  command->callback([options] { RunDevices(*options); });
}

}  // namespace vesk::tool
