// Session starts and the speed call that follows them.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"

namespace vesk::testing {
namespace {

// Calls of LkVantorCom that set normal speed on the session.
int NormalSpeedCalls(ScriptedBus& bus, int session) {
  int count = 0;
  for (const DriverCall& call : bus.Calls()) {
    if (call.name == "LkVantorCom" && call.args.size() == 3 && call.args[0] == session && call.args[1] == 0 &&
        call.args[2] == 0) {
      ++count;
    }
  }
  return count;
}

TEST(Sessions, OptionsBitTwoKeepsThePortSpeed) {
  ScriptedBus bus;
  ScriptedBus::Options options;
  options.variant = ScriptedVariant::Full;
  options.portType = 6;
  ASSERT_TRUE(bus.Start(options));
  const struct {
    bool withOptions;
    int options;
    int speedCalls;
  } cases[] = {{false, 0, 1}, {true, 0, 1}, {true, VESK_OPTION_KEEP_SPEED, 0}, {true, 0xFB, 1}, {true, 0xFF, 0}};
  for (const auto& c : cases) {
    bus.ClearLog();
    int word = c.options;
    const int session = LkExtendedStartSession(3, 6, c.withOptions ? &word : nullptr);
    ASSERT_EQ(session, 0x63);
    EXPECT_EQ(NormalSpeedCalls(bus, session), c.speedCalls) << "options " << c.options;
  }
}

// The speed call goes to the port type the handle names: a handle that is negative or
// of another port type is passed back to the caller without one. -201 carries port
// type 3 in bits 4..7, so on port type 3 a speed call for it would reach this driver.
TEST(Sessions, SpeedIsSetOnlyForAValidHandleOfThisPortType) {
  ScriptedBus bus;
  ScriptedBus::Options options;
  options.variant = ScriptedVariant::Full;
  options.portType = 3;
  ASSERT_TRUE(bus.Start(options));
  const struct {
    int handle;
    int speedCalls;
  } cases[] = {{0x35, 1}, {-201, 0}, {-1, 0}, {0x55, 0}};
  for (const auto& c : cases) {
    bus.SetStartResult(c.handle);
    bus.ClearLog();
    EXPECT_EQ(LkExtendedStartSession(5, 3, nullptr), c.handle);
    EXPECT_EQ(bus.Count("LkVantorCom"), c.speedCalls) << "handle " << c.handle;
  }
}

TEST(Sessions, StartSessionTakesTypeAndNumberFromTheDescriptorAndSetsNormalSpeed) {
  ScriptedBus bus;
  ScriptedBus::Options options;
  options.variant = ScriptedVariant::Full;
  options.portType = 5;
  ASSERT_TRUE(bus.Start(options));
  bus.SetSpeed(1);
  bus.ClearLog();
  EXPECT_EQ(LkStartSession(0x5C), 0x5C);
  EXPECT_EQ(NormalSpeedCalls(bus, 0x5C), 1);
  EXPECT_EQ(bus.Speed(), 0);
}

TEST(Sessions, PrimitivesReachTheDriverUnchanged) {
  ScriptedBus bus;
  ScriptedBus::Options options;
  options.variant = ScriptedVariant::Full;
  ASSERT_TRUE(bus.Start(options));
  const int s = bus.session();
  bus.QueueResets({3});
  EXPECT_EQ(LkTouchReset(s), 3);
  bus.QueueBytes({0x1A5});
  // Only the low 8 bits of the byte travel on.
  EXPECT_EQ(LkTouchByte(s, 0x1CC), 0x1A5);
  ASSERT_FALSE(bus.Calls().empty());
  const DriverCall last = bus.Calls().back();
  EXPECT_EQ(last.name, "LkTouchByte");
  ASSERT_EQ(last.args.size(), 2u);
  EXPECT_EQ(last.args[1], 0xCC);
}

}  // namespace
}  // namespace vesk::testing
