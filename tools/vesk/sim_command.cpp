// vesk sim: the simulated bus without writing JSON by hand — show the bus file in
// use and its devices, make a new bus file, reset the bus, add or remove a device,
// put a device in its alarm state. Every change goes through the simulator's own
// control entries and is saved to the bus file in use, so the next run of vesk sees
// it; the simulator's lock on the file lets runs of vesk beside this one take
// turns with it.
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

#include "command_options.h"
#include "bus_session.h"
#include "commands.h"
#include "configuration.h"
#include "output_format.h"
#include "sim_control.h"
#include "text_parsing.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

struct SimOptions {
  PortOptions port;
  bool json = false;
  std::string path;     // make: the new bus file
  bool empty = false;   // make, reset: no devices instead of the default bus
  bool force = false;   // make: replace an existing file
  std::string family;   // add
  std::string serial;   // add: empty = the next free serial of the family
  std::string rom;      // remove, alarm
  bool off = false;     // alarm: leave the alarm state
};

// The simulated port: --port, else port 0; the port type: --type, else 0, the type
// the default settings give the simulator.
struct SimPort {
  int number = 0;
  int type = 0;
};

SimPort ToSimPort(const PortOptions& options) {
  const PortChoice choice = ToPortChoice(options);
  return {choice.number.value_or(0), choice.type.value_or(0)};
}

std::string SourceText(const vsim::BusSource& source) {
  switch (source.kind) {
    case vsim::BusSource::Kind::File: return source.path.string();
    case vsim::BusSource::Kind::DefaultBus:
      return source.path.empty() ? std::string("the built-in default bus, kept in memory only (no per-user folder)")
                                 : source.path.string() + " (the default bus)";
    case vsim::BusSource::Kind::Empty: break;
  }
  return "none (an empty bus; set VSIM32_BUS or VSIM32_BUS_DIR)";
}

// The file that keeps the port's bus; refuses a change that no file would keep.
std::string FileInUse(int port) {
  const vsim::BusSource source = vsim::ConfiguredSource(port);
  if (source.path.empty()) {
    throw ToolFailure("port " + std::to_string(port) + " of the simulated bus has no bus file to keep a change (" +
                      SourceText(source) + ")");
  }
  return source.path.string();
}

// A change of the bus file in use, made in one turn at the file: a session on the
// port holds the file's lock from the reading of the bus (the next free serial
// number, the index of a device) to the write-back, so that runs of vesk beside
// this one lose nothing of their changes, nor this one of its own.
class BusFileChange {
 public:
  explicit BusFileChange(const SimPort& port) : sim_(port.type, port.number) {
    // A bus file that the simulator refuses is reported in the simulator's words
    // before the session start refuses it too.
    sim_.DeviceCount();
    session_.emplace(PortChoice{port.number, port.type});
  }
  SimulatorControl& sim() { return sim_; }
  // Writes the bus back and ends the session; throws when either fails.
  void Save() {
    sim_.SaveBus("");
    session_->Finish();
  }

 private:
  SimulatorControl sim_;
  std::optional<BusSession> session_;
};

std::uint64_t SerialOf(const RomNumber& rom) {
  std::uint64_t serial = 0;
  for (int i = 6; i >= 1; --i) serial = serial << 8 | rom[static_cast<std::size_t>(i)];
  return serial;
}

std::uint64_t NextSerial(SimulatorControl& sim, int family) {
  std::uint64_t highest = 0;
  const int count = sim.DeviceCount();
  for (int device = 0; device < count; ++device) {
    const RomNumber rom = sim.DeviceRom(device);
    if (rom[0] == family) highest = std::max(highest, SerialOf(rom));
  }
  return highest + 1;
}

void RunShow(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  SimulatorControl sim(port.type, port.number);
  const vsim::BusSource source = vsim::ConfiguredSource(port.number);
  if (options.json) {
    const int count = sim.DeviceCount();
    nlohmann::json devices = nlohmann::json::array();
    for (int device = 0; device < count; ++device) {
      devices.push_back({{"index", device}, {"rom", RomText(sim.DeviceRom(device))}, {"alarm", sim.Alarm(device)}});
    }
    WriteJson(std::cout, {{"port", port.number},
                          {"bus_file", source.path.empty() ? nlohmann::json() : nlohmann::json(source.path.string())},
                          {"devices", devices}});
    return;
  }
  // The file first: when the simulator cannot read it, the user still sees which.
  std::cout << "bus file: " << SourceText(source) << std::endl;
  const int count = sim.DeviceCount();
  for (int device = 0; device < count; ++device) {
    std::cout << "  " << std::left << std::setw(4) << device << RomText(sim.DeviceRom(device))
              << (sim.Alarm(device) ? "  alarm" : "") << '\n';
  }
  std::cout << count << (count == 1 ? " device" : " devices") << " on port " << port.number << '\n';
}

void RunMake(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  std::error_code error;
  if (!options.force && std::filesystem::exists(options.path, error)) {
    throw ToolFailure(options.path + " exists already (--force replaces it)");
  }
  SimulatorControl sim(port.type, port.number);
  // The port's bus in this process becomes the new one, without a backing file:
  // the bus file in use is not touched.
  if (options.empty) {
    sim.ClearBus();
  } else {
    sim.LoadDefaultBus();
  }
  sim.SaveBus(options.path);
  const int count = sim.DeviceCount();
  // The variable is read by later runs from wherever they start: name the file whole.
  const std::filesystem::path whole = std::filesystem::absolute(options.path, error);
  std::cout << "wrote " << (options.empty ? "an empty bus" : "the default bus") << " (" << count
            << (count == 1 ? " device" : " devices") << ") to " << options.path << "; use it with VSIM32_BUS="
            << (error ? options.path : whole.string()) << '\n';
}

void RunReset(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  const std::string file = FileInUse(port.number);
  SimulatorControl sim(port.type, port.number);
  if (options.empty) {
    sim.ClearBus();
  } else {
    sim.LoadDefaultBus();
  }
  sim.SaveBus(file);
  std::cout << "reset " << file << " to " << (options.empty ? "an empty bus" : "the default bus") << " ("
            << sim.DeviceCount() << " devices)\n";
}

void RunAdd(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  const int family = ParseFamily(options.family);
  std::optional<std::uint64_t> serial;
  if (!options.serial.empty()) {
    // The serial number is 48 bits; the command line takes up to 31 of them, enough
    // to tell simulated devices apart.
    serial = static_cast<std::uint64_t>(ParseNumber(options.serial, "serial number", 0, 0x7FFFFFFF));
  }
  const std::string file = FileInUse(port.number);
  BusFileChange change(port);
  SimulatorControl& sim = change.sim();
  const int device = sim.AddDevice(family, serial.value_or(NextSerial(sim, family)));
  change.Save();
  std::cout << "added device " << RomText(sim.DeviceRom(device)) << " to " << file << '\n';
}

void RunRemove(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  const RomNumber rom = ParseRom(options.rom);
  const std::string file = FileInUse(port.number);
  BusFileChange change(port);
  SimulatorControl& sim = change.sim();
  sim.RemoveDevice(sim.FindDevice(rom));
  change.Save();
  std::cout << "removed device " << RomText(rom) << " from " << file << '\n';
}

void RunAlarm(const SimOptions& options) {
  const SimPort port = ToSimPort(options.port);
  const RomNumber rom = ParseRom(options.rom);
  const std::string file = FileInUse(port.number);
  BusFileChange change(port);
  SimulatorControl& sim = change.sim();
  sim.SetAlarm(sim.FindDevice(rom), !options.off);
  change.Save();
  std::cout << "device " << RomText(rom) << (options.off ? " left its alarm state" : " is in its alarm state")
            << " in " << file << '\n';
}

CLI::App* AddSimSubcommand(CLI::App& sim, const char* name, const char* description, std::shared_ptr<SimOptions> options,
                           void (*run)(const SimOptions&)) {
  CLI::App* command = sim.add_subcommand(name, description);
  AddPortOptions(*command, options->port, "port type whose driver is the simulator (default 0)");
  command->callback([options, run] { run(*options); });
  return command;
}

}  // namespace

void AddSimCommand(CLI::App& app) {
  CLI::App* sim = app.add_subcommand("sim", "Show and change the simulated bus (port 0 unless --port)");
  sim->require_subcommand(1);

  auto show = std::make_shared<SimOptions>();
  AddSimSubcommand(*sim, "show", "Show the bus file in use and its devices", show, RunShow)
      ->add_flag("--json", show->json, "print JSON for scripts");

  auto make = std::make_shared<SimOptions>();
  CLI::App* makeCommand = AddSimSubcommand(*sim, "make", "Write a new bus file holding the default bus", make, RunMake);
  makeCommand->add_option("PATH", make->path, "the new bus file")->required()->type_name("PATH");
  makeCommand->add_flag("--empty", make->empty, "a bus without devices instead");
  makeCommand->add_flag("--force", make->force, "replace the file if it exists");

  auto reset = std::make_shared<SimOptions>();
  AddSimSubcommand(*sim, "reset", "Put the default bus into the bus file in use", reset, RunReset)
      ->add_flag("--empty", reset->empty, "no devices instead");

  auto add = std::make_shared<SimOptions>();
  CLI::App* addCommand = AddSimSubcommand(*sim, "add", "Add a device of a family to the bus file in use", add, RunAdd);
  addCommand->add_option("FAMILY", add->family, "family code in hex, such as 0C")->required()->type_name("XX");
  addCommand->add_option("--serial", add->serial, "serial number (default: the next free one of the family)")
      ->type_name("N");

  auto remove = std::make_shared<SimOptions>();
  AddSimSubcommand(*sim, "remove", "Remove a device from the bus file in use", remove, RunRemove)
      ->add_option("ROM", remove->rom, "the device's ROM number (16 hex digits)")
      ->required()
      ->type_name("ROM");

  auto alarm = std::make_shared<SimOptions>();
  CLI::App* alarmCommand =
      AddSimSubcommand(*sim, "alarm", "Put a device of the bus file in use in its alarm state", alarm, RunAlarm);
  alarmCommand->add_option("ROM", alarm->rom, "the device's ROM number (16 hex digits)")->required()->type_name("ROM");
  alarmCommand->add_flag("--off", alarm->off, "take it out of its alarm state instead");
}

}  // namespace vesk::tool
