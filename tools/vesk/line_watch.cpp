/*
 * Detects line failures by comparing the driver's failure count at construction with the count
 * when TroubleSince is called.
 */
#include "line_watch.h"

#include "dispatch/driver_table.h"
#include "driver_diagnostics.h"
#include "driver_settings.h"

namespace vesk::tool {

LineWatch::LineWatch(int session)
    : driverFile_(SettingText("TYPE" + std::to_string(vesk::PortTypeOf(session)))),
      port_(vesk::PortNumberOf(session)) {
  if (!driverFile_) return;
  // Without a report the start count stays empty, which makes TroubleSince answer with an empty
  // string instead of comparing against a made-up zero.
  if (const auto report = DriverLineReport(*driverFile_, port_)) failuresAtStart_ = report->failures;
}

std::string LineWatch::TroubleSince() const {
  if (!driverFile_ || !failuresAtStart_) return {};
  const auto report = DriverLineReport(*driverFile_, port_);
  if (!report || report->failures == *failuresAtStart_) return {};
  const std::string reason = LastDriverError(*driverFile_, port_);
  return reason.empty() ? "the port driver did not say why" : reason;
}

}  // namespace vesk::tool
