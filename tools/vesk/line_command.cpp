// vesk line: checks a port's line as a technician would. It opens the port, sends
// one reset and reports what the line did: whether the circuit echoes, whether the
// line is shorted, whether a device answered, the round trip of that reset and the
// adapter's latency settings, and what a search pass and a 2 KB read cost at that
// round trip. Exit status 0 only for a working line (it echoes and is not held
// low), with or without a device on it.
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "dispatch/driver_table.h"
#include "driver_diagnostics.h"
#include "driver_settings.h"
#include "line_probe.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// Round trips of the serial line driver: a first search pass over a 64-bit ROM
// number (the reset, the command with the first pair, one run per position), and
// a 2 KB file read (one run per page of the file and of its directory), as the
// driver's tests count them.
constexpr int kSearchPassRoundTrips = 66;
constexpr int kTwoKilobyteReadRoundTrips = 77;
constexpr int kResetShorted = 4;

struct LineOptions {
  PortOptions port;
};

std::string FailedResetVerdict(short reset, const std::string& reason) {
  const std::string why = reason.empty() ? "the port driver did not say why" : reason;
  if (reset == kResetShorted) return "the line is shorted: " + why;
  if (reset == VESK_BUS_CHECK_FAILED) return "the line echoes out of step: " + why;
  return "the line does not echo: " + why;
}

void RunLine(const LineOptions& options) {
  BusSession session(ToPortChoice(options.port));
  const int port = vesk::PortNumberOf(session.handle());
  const std::optional<std::string> driver = SettingText("TYPE" + std::to_string(vesk::PortTypeOf(session.handle())));
  if (!driver || !DriverLineReport(*driver, port)) {
    throw ToolFailure("the driver of " + session.PortName() +
                      " does not report its line; vesk line checks ports of the serial line driver");
  }
  char adapter[VESK_VERSION_BUFFER_SIZE] = {0};
  if (LkGetAdapterSpec(session.handle(), adapter) != 1) adapter[0] = '\0';
  std::cout << session.PortName() << ": " << adapter << '\n';

  const short reset = LkTouchReset(session.handle());
  const LineReport report = *DriverLineReport(*driver, port);
  const bool works = reset >= 0 && reset != kResetShorted;
  std::cout << "  echo:       " << (works || reset == kResetShorted ? "the circuit echoes" : "no working echo") << '\n';
  std::cout << "  short:      " << (reset == kResetShorted ? "the line is held low" : works ? "none" : "unknown")
            << '\n';
  std::cout << "  presence:   "
            << (!works ? "unknown" : reset == VESK_RESET_PRESENCE || reset == VESK_RESET_ALARM_PRESENCE
                                         ? "a device answered the reset"
                                         : "no device answered the reset")
            << '\n';
  const double roundTrip = report.roundTripMicroseconds / 1000.0;
  std::cout << "  round trip: " << (report.roundTripMicroseconds >= 0 ? MillisecondsText(roundTrip) : "not measured")
            << " (one reset)\n";
  std::cout << "  latency:    " << LatencyText(report) << '\n';
  if (report.roundTripMicroseconds >= 0) {
    std::cout << "  costs:      a search pass " << kSearchPassRoundTrips << " round trips, about "
              << MillisecondsText(kSearchPassRoundTrips * roundTrip) << " per device; a 2 KB read "
              << kTwoKilobyteReadRoundTrips << " round trips, about "
              << MillisecondsText(kTwoKilobyteReadRoundTrips * roundTrip) << '\n';
  }
  if (!works) throw ToolFailure(FailedResetVerdict(reset, LastDriverError(*driver, port)));
  std::cout << (reset == VESK_RESET_PRESENCE || reset == VESK_RESET_ALARM_PRESENCE
                    ? "the line works and a device answered\n"
                    : "the line works; no device answered\n");
}

}  // namespace

void AddLineCommand(CLI::App& app) {
  auto options = std::make_shared<LineOptions>();
  CLI::App* command = app.add_subcommand("line", "Check a serial port's line: echo, short, presence, latency");
  AddPortOptions(*command, options->port);
  command->callback([options] { RunLine(*options); });
}

}  // namespace vesk::tool
