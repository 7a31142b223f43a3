// Ticks (with the test override), sleeping, local time, process id, stderr.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/platform.h"
#include "platform/test_seams.h"

namespace vesk::platform {
namespace {

TEST(TickCount, OverrideReplacesTheSystemCountUntilCleared) {
  for (const std::uint32_t value : {0u, 1234u, 0xFFFFFFFFu}) {
    testing::SetTickOverride(value);
    EXPECT_EQ(TickCount(), value);
    EXPECT_EQ(TickCount(), value);  // does not advance by itself
  }
  testing::ClearTickOverride();
  const auto start = std::chrono::steady_clock::now();
  const std::uint32_t before = TickCount();
  SleepMilliseconds(100);
  const std::uint32_t ticks = TickCount() - before;
  const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(slept.count(), 95);
  // The Windows counter is updated in steps (16 ms, coarser on a loaded machine
  // under Wine), so it may lag the steady clock by a few steps.
  EXPECT_GE(ticks, 50u);
  EXPECT_LE(ticks, static_cast<std::uint32_t>(slept.count()) + 50u);
}

TEST(LocalTime, FieldsAreInTheirRanges) {
  const LocalTime now = CurrentLocalTime();
  EXPECT_GE(now.year, 2000);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);
}

TEST(Process, IdIsStableAndNotZero) {
  EXPECT_NE(ProcessId(), 0u);
  EXPECT_EQ(ProcessId(), ProcessId());
}

TEST(StandardError, ReceivesTheWholeText) {
  ::testing::internal::CaptureStderr();
  WriteStandardError("ERROR, Could not open debug file!\n");
  WriteStandardError(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR, Could not open debug file!\n");
}

}  // namespace
}  // namespace vesk::platform
