// A progress bar on standard error for operations of more than a second of bus
// time: what is done (pages or bytes) and the bus time left at the speed the device
// is selected at.
//
//   vesk: [##########..........]  128/256 pages, 3.4 s of bus time left at normal speed
//
// Drawn only when standard error is a terminal and the user did not ask for
// --quiet, so that pipes, files and scripts never see it; the line is cleared when
// the operation ends, whether it succeeded or not.
#pragma once

#include <iosfwd>
#include <string>

#include "bus_time.h"

namespace vesk::tool {

// Operations estimated below this much bus time get no bar: they end before a bar
// would tell the user anything.
constexpr double kProgressThresholdSeconds = 1.0;

class ProgressBar {
 public:
  // total: units of work ("pages", "bytes"); secondsPerUnit: bus time of one unit at
  // `speed`. shown: whether the bar may be drawn at all (a terminal, no --quiet).
  ProgressBar(std::ostream& out, bool shown, long total, std::string unit, double secondsPerUnit, BusSpeed speed);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` units are done; redraws when the bar or the figures change.
  void Update(long done);
  bool drawn() const { return active_; }

 private:
  std::string Line(long done) const;
  void Clear();

  std::ostream& out_;
  bool active_;
  long total_;
  std::string unit_;
  double secondsPerUnit_;
  BusSpeed speed_;
  std::string lastLine_;
};

}  // namespace vesk::tool
