/*
 * Tries out a port's line without keeping it open, and puts a line report's figures into words.
 * ProbeLine opens a session, resets once, reads the driver's report and closes the session; the
 * two text functions work only on the values passed to them.
 */
#include "line_probe.h"

#include <cstdio>

#include "vesk32.h"

namespace vesk::tool {

std::optional<LineProbe> ProbeLine(const std::string& driverFile, int portType, int port) {
  LineProbe probe;
  probe.port = port;
  const int session = LkExtendedStartSession(static_cast<short>(port), static_cast<short>(portType), nullptr);
  // The driver's report tells two cases apart here: without one the result is empty, with one it
  // is a probe whose `opened` stays false.
  if (session < 0) {
    // A driver that does not report its line has nothing to say here either.
    if (!DriverLineReport(driverFile, port)) return std::nullopt;
    probe.reason = LastDriverError(driverFile, port);
    if (probe.reason.empty()) probe.reason = "the port driver did not say why";
    return probe;
  }
  // The driver keeps the round trip of the first reset since it opened the device.
  constexpr short kResetShorted = 4;
  const short reset = LkTouchReset(session);
  const std::optional<LineReport> report = DriverLineReport(driverFile, port);
  if (report && (reset < 0 || reset == kResetShorted)) {
    probe.resetFailure = LastDriverError(driverFile, port);
    if (probe.resetFailure.empty()) probe.resetFailure = "the port driver did not say why";
  }
  LkEndSession(session);
  if (!report) return std::nullopt;
  probe.opened = true;
  probe.report = *report;
  return probe;
}

std::string MillisecondsText(double milliseconds) {
  char text[32];
  // The limit is tested before rounding: 0.312 gives "0.31 ms", 9.996 gives "10.00 ms" and 16.4
  // gives "16 ms".
  std::snprintf(text, sizeof text, milliseconds < 10 ? "%.2f ms" : "%.0f ms", milliseconds);
  return text;
}

std::string LatencyText(const LineReport& report) {
  std::string text = report.latencyTimerMs >= 0 ? "latency timer " + std::to_string(report.latencyTimerMs) + " ms"
                                                 : "latency timer not shown by the system";
  // Three states: 1 is on, 0 is off, and any other value means there is no such mode.
  text += report.lowLatency == 1   ? ", low-latency mode on"
          : report.lowLatency == 0 ? ", low-latency mode off"
                                   : ", no low-latency mode";
  if (!report.latencyNote.empty()) text += " (" + report.latencyNote + ")";
  return text;
}

}  // namespace vesk::tool
