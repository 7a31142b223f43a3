/*
 * Draws a one-line progress bar by rewriting the same terminal line after a carriage return. The
 * constructor decides once whether the bar is active, and an inactive bar writes nothing. The text
 * now on screen is kept in lastLine_, which lets Update skip identical redraws and tells the
 * destructor how much to blank.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <ostream>


namespace vesk::tool {
namespace {

constexpr int kBarWidth = 20;

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

// The estimate must exceed the threshold: 40 units of 0.02 s (0.8 s) draw nothing, 60 (1.2 s) do.
// A total of zero is never active, which keeps Line from dividing by it.
ProgressBar::ProgressBar(std::ostream& out, bool shown, long total, std::string unit, double secondsPerUnit,
                         BusSpeed speed)
    : out_(out),
      active_(shown && total > 0 && total * secondsPerUnit > kProgressThresholdSeconds),
      total_(total),
      unit_(std::move(unit)),
      secondsPerUnit_(secondsPerUnit),
      speed_(speed) {
  if (active_) Update(0);
}

ProgressBar::~ProgressBar() { Clear(); }

std::string ProgressBar::Line(long done) const {
  // Without the clamp, a count past the total would make the number of dots negative.
  done = std::clamp(done, 0L, total_);
  const int filled = static_cast<int>(done * kBarWidth / total_);
  std::string line = "vesk: [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "]  " + std::to_string(done) + "/" + std::to_string(total_) + " " + unit_ + ", " +
          SecondsText(static_cast<double>(total_ - done) * secondsPerUnit_) + " of bus time left at " +
          SpeedWord(speed_) + " speed";
  return line;
}

void ProgressBar::Update(long done) {
  if (!active_) return;
  std::string line = Line(done);
  if (line == lastLine_) return;
  // The new line is padded to the old one's length, so no figure of it is left over.
  std::string shown = line;
  if (shown.size() < lastLine_.size()) shown.append(lastLine_.size() - shown.size(), ' ');
  out_ << '\r' << shown << std::flush;
  lastLine_ = std::move(line);
}

void ProgressBar::Clear() {
  if (!active_ || lastLine_.empty()) return;
  out_ << '\r' << std::string(lastLine_.size(), ' ') << '\r' << std::flush;
  lastLine_.clear();
}

}  // namespace vesk::tool
