// vesk config: what the library will use — the settings in use, every port type
// with a driver setting (its driver file, whether it loads, its version text), the
// default port, the debug level and the log file. Under a driver that loads, the
// driver's own per-port settings values that are set (the serial driver's device
// and pull-up line of each port): the tool recognises the drivers of this package
// by their error entries (driver_diagnostics.h). For a driver that reports its
// line, each of those ports is opened for a moment and sent one reset: its round
// trip and latency settings, or why the port cannot be opened (line_probe.h).
#include <filesystem>
#include <iostream>
#include <memory>

#include "command_options.h"
#include "commands.h"
#include "driver_diagnostics.h"
#include "driver_settings.h"
#include "line_probe.h"
#include "output_format.h"
#include "result_codes.h"
#include "settings_init.h"
#include "settings_report.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "version_text.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct ConfigOptions {
  PortOptions port;
  bool json = false;
  bool init = false;
};

struct DriverLine {
  int portType = 0;
  std::string file;  // the TYPEn value, or empty: the library's built-in name
  DriverVersion version;
  std::vector<DriverPortValue> portValues;  // the driver's own values, when it loads
  std::vector<LineProbe> lines;             // each such port's line, for a driver that reports it
};

// Every port that has a value of the driver's own is looked at once, in order.
std::vector<LineProbe> ProbeLines(const DriverLine& line) {
  std::vector<LineProbe> probes;
  for (std::size_t i = 0; i < line.portValues.size(); ++i) {
    if (i > 0 && line.portValues[i - 1].port == line.portValues[i].port) continue;
    if (std::optional<LineProbe> probe = ProbeLine(line.file, line.portType, line.portValues[i].port)) {
      probes.push_back(std::move(*probe));
    }
  }
  return probes;
}

std::string SettingsState(const SettingsReport& report) {
  if (report.opens) return "in use";
  if (!report.isFile) return "none: the key cannot be opened";
  std::error_code error;
  if (report.location.empty()) return "none: no settings location is known (no HOME)";
  if (!std::filesystem::exists(report.location, error)) return "none: there is no such file";
  return "not usable: the file exists but cannot be read as settings";
}

std::vector<DriverLine> DriverLines(const SettingsReport& report, std::optional<int> onlyType) {
  std::vector<DriverLine> lines;
  for (int type = 0; type <= kHighestPortType; ++type) {
    const bool named = report.driverName[type].has_value();
    if (onlyType ? *onlyType != type : !named) continue;
    DriverLine line{type, report.driverName[type].value_or(""), QueryDriverVersion(type), {}};
    // Only a loaded driver can be recognised; a built-in name has no file to look in.
    if (line.version.loaded() && !line.file.empty()) line.portValues = DriverPortValues(line.file);
    line.lines = ProbeLines(line);
    lines.push_back(std::move(line));
  }
  return lines;
}

// "    port 0 line: round trip 0.31 ms, latency timer 1 ms, low-latency mode on".
void WriteLineProbes(const std::vector<LineProbe>& probes) {
  for (const LineProbe& probe : probes) {
    std::cout << "    port " << probe.port << " line: ";
    if (!probe.opened) {
      std::cout << "cannot be checked: " << probe.reason << '\n';
      continue;
    }
    if (probe.report.roundTripMicroseconds >= 0) {
      std::cout << "round trip " << MillisecondsText(probe.report.roundTripMicroseconds / 1000.0);
    } else {
      std::cout << "round trip not measured";
    }
    if (!probe.resetFailure.empty()) std::cout << " (the reset failed: " << probe.resetFailure << ")";
    std::cout << ", " << LatencyText(probe.report) << '\n';
  }
}

nlohmann::json LineProbesJson(const std::vector<LineProbe>& probes) {
  nlohmann::json list = nlohmann::json::array();
  for (const LineProbe& probe : probes) {
    nlohmann::json entry{{"port", probe.port}, {"opens", probe.opened}};
    if (!probe.opened) {
      entry["reason"] = probe.reason;
    } else {
      const LineReport& report = probe.report;
      entry["round_trip_us"] = report.roundTripMicroseconds >= 0 ? nlohmann::json(report.roundTripMicroseconds)
                                                                 : nlohmann::json();
      entry["reset_failure"] = probe.resetFailure.empty() ? nlohmann::json() : nlohmann::json(probe.resetFailure);
      entry["low_latency"] = report.lowLatency >= 0 ? nlohmann::json(report.lowLatency == 1) : nlohmann::json();
      entry["latency_timer_ms"] = report.latencyTimerMs >= 0 ? nlohmann::json(report.latencyTimerMs) : nlohmann::json();
      entry["latency_note"] = report.latencyNote;
    }
    list.push_back(entry);
  }
  return list;
}

struct DefaultPort {
  bool set = false;
  short number = 0;
  short type = 0;
};

DefaultPort ReadDefaultPort() {
  DefaultPort port;
  port.set = LkReadDefaultPort(&port.number, &port.type) == VESK_OK;
  return port;
}

// "    port 0: SerialPort0 = "/dev/ttyUSB0", SerialPullup0 = "RTS"", a line per port.
void WritePortValues(const std::vector<DriverPortValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool first = i == 0 || values[i - 1].port != values[i].port;
    std::cout << (first ? "    port " + std::to_string(values[i].port) + ": " : std::string(", ")) << values[i].name
              << " = \"" << values[i].text << '"';
    if (i + 1 == values.size() || values[i + 1].port != values[i].port) std::cout << '\n';
  }
}

void WriteText(const SettingsReport& report, const std::vector<DriverLine>& drivers, const DefaultPort& port) {
  std::cout << "settings:     " << report.location << " (" << SettingsState(report) << ")\n";
  if (drivers.empty()) {
    std::cout << "drivers:      no TYPEn value is set\n";
  } else {
    std::cout << "drivers:\n";
    for (const DriverLine& line : drivers) {
      std::cout << "  TYPE" << line.portType << " = " << (line.file.empty() ? "(built-in name)" : line.file) << ": ";
      if (line.version.loaded()) {
        std::cout << "loads, version \"" << line.version.text << "\"\n";
      } else {
        std::cout << "does not load (" << ResultName(line.version.result) << ")\n";
      }
      WritePortValues(line.portValues);
      WriteLineProbes(line.lines);
    }
  }
  std::cout << "default port: ";
  if (port.set) {
    std::cout << "port " << port.number << " of port type " << port.type << '\n';
  } else {
    std::cout << "none (no settings)\n";
  }
  std::cout << "debug level:  " << report.debugLevel.value_or("0 (not set: no log)") << '\n';
  std::cout << "log file:     " << report.debugFile.value_or(report.defaultLogPath)
            << (report.debugFile ? "" : " (the default)") << '\n';
}

void WriteJsonReport(const SettingsReport& report, const std::vector<DriverLine>& drivers, const DefaultPort& port) {
  nlohmann::json list = nlohmann::json::array();
  for (const DriverLine& line : drivers) {
    nlohmann::json entry{{"port_type", line.portType},
                         {"file", line.file.empty() ? nlohmann::json() : nlohmann::json(line.file)},
                         {"loads", line.version.loaded()}};
    if (line.version.loaded()) {
      entry["version"] = line.version.text;
    } else {
      entry["result"] = ResultName(line.version.result);
    }
    if (!line.portValues.empty()) {
      nlohmann::json values = nlohmann::json::object();
      for (const DriverPortValue& value : line.portValues) values[value.name] = value.text;
      entry["values"] = values;
    }
    if (!line.lines.empty()) entry["lines"] = LineProbesJson(line.lines);
    list.push_back(entry);
  }
  nlohmann::json document{{"settings", {{"location", report.location}, {"in_use", report.opens}}},
                          {"drivers", list},
                          {"debug_level", report.debugLevel ? nlohmann::json(*report.debugLevel) : nlohmann::json()},
                          {"log_file", report.debugFile.value_or(report.defaultLogPath)}};
  document["default_port"] =
      port.set ? nlohmann::json{{"port", port.number}, {"port_type", port.type}} : nlohmann::json();
  WriteJson(std::cout, document);
}

void RunConfig(const ConfigOptions& options) {
  const PortChoice choice = ToPortChoice(options.port);
  ShowSettingsNote();
  const SettingsReport report = ReadSettingsReport();
  const std::vector<DriverLine> drivers = DriverLines(report, choice.type);
  const DefaultPort port = ReadDefaultPort();
  if (options.json) {
    WriteJsonReport(report, drivers, port);
  } else {
    WriteText(report, drivers, port);
  }
}

}  // namespace

void AddConfigCommand(CLI::App& app) {
  auto options = std::make_shared<ConfigOptions>();
  CLI::App* command = app.add_subcommand(
      "config", "Show the driver settings in use: drivers and whether they load, default port, debug log");
  AddPortOptions(*command, options->port,
                 "show only this port type's driver, loaded even without a TYPEn value (0..15)");
  command->add_flag("--json", options->json, "print JSON for scripts");
  command->add_flag("--init", options->init,
                    "write the user's settings file from the installed default settings (never overwrites one)");
  command->callback([options] { options->init ? InitUserSettings() : RunConfig(*options); });
}

}  // namespace vesk::tool
