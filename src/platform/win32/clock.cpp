// Time on Windows: the tick counter, sleeping and the local date and time.
#include <windows.h>

#include "platform/platform.h"
#include "platform/test_seams.h"
#include "platform/tick_override.h"

namespace vesk::platform {

std::uint32_t TickCount() {
  return tick_override::Apply([] { return static_cast<std::uint32_t>(GetTickCount()); });
}

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

namespace testing {
void SetTickOverride(std::uint32_t value) { tick_override::Set(value); }
void ClearTickOverride() { tick_override::Clear(); }
}  // namespace testing

}  // namespace vesk::platform
