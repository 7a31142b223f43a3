// Time on POSIX: the tick counter, sleeping and the local date and time.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/test_seams.h"
#include "platform/tick_override.h"

namespace vesk::platform {
namespace {

std::uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// Ticks count from the first use in the process, as the Windows counter counts
// from system start: only differences of ticks carry meaning.
std::uint64_t StartMilliseconds() {
  static const std::uint64_t start = MonotonicMilliseconds();
  return start;
}

}  // namespace

std::uint32_t TickCount() {
  return tick_override::Apply([] { return static_cast<std::uint32_t>(MonotonicMilliseconds() - StartMilliseconds()); });
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

LocalTime CurrentLocalTime() {
  const time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

namespace testing {
void SetTickOverride(std::uint32_t value) { tick_override::Set(value); }
void ClearTickOverride() { tick_override::Clear(); }
}  // namespace testing

}  // namespace vesk::platform
