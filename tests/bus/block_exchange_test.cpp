// The library's own LkBlockStream and LkBlockIO, on the scripted driver without a
// block entry of its own.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/vesk32.h"
#include "support/scripted_bus.h"

namespace {

using vesk::testing::ScriptedBus;
using vesk::testing::ScriptedVariant;

// A failed start in SetUp keeps the test body from running, so the tests below can use the session
// without checking it. The bus is new for each test, which leaves its call log and answer queues
// unshared.
class BlockExchange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()); }
  ScriptedBus bus;
};

// The session is made invalid on purpose: -8 instead of VESK_NO_SESSION shows that the length is
// checked before the session. 1025 is one more than the longest block that is exchanged, and the
// empty log shows that the driver was not even asked about the session.
TEST_F(BlockExchange, TooLongBlockIsRefusedBeforeAnyCheck) {
  bus.SetValidSession(0);
  std::vector<unsigned char> block(1025, 0xFF);
  EXPECT_EQ(LkBlockStream(bus.session(), block.data(), 1025), -8);
  EXPECT_EQ(LkBlockIO(bus.session(), block.data(), 1025), -8);
  EXPECT_TRUE(bus.Calls().empty());
}

TEST_F(BlockExchange, NegativeLengthIsRefused) {
  unsigned char block[4] = {};
  EXPECT_EQ(LkBlockStream(bus.session(), block, -1), -8);
  EXPECT_EQ(LkBlockIO(bus.session(), block, -1), -8);
  EXPECT_TRUE(bus.Calls().empty());
}

TEST_F(BlockExchange, LongestBlockIsResetThenExchangedInFull) {
  std::vector<unsigned char> block(1024);
  for (int i = 0; i < 1024; ++i) block[i] = static_cast<unsigned char>(i);
  // Two answers are queued for 1024 bytes. The driver echoes the rest, so block[0] and block[1]
  // change while block[2] comes back as the 2 that was sent.
  bus.QueueBytes({0xA5, 0x5A});
  EXPECT_EQ(LkBlockIO(bus.session(), block.data(), 1024), 1024);
  const auto calls = bus.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().name, "LkTouchReset");
  EXPECT_EQ(bus.Count("LkTouchByte"), 1024);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[1], 0x5A);
  EXPECT_EQ(block[2], 2);
  EXPECT_EQ(block[1023], 1023 & 0xFF);
  const auto sent = bus.BytesSent();
  ASSERT_EQ(sent.size(), 1024u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(sent[i], i & 0xFF);
}

TEST_F(BlockExchange, EmptyBlockSendsNothing) {
  EXPECT_EQ(LkBlockStream(bus.session(), nullptr, 0), 0);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
}

// The reset result the driver gives, and what LkBlockIO must then return for a block of three
// bytes.
struct ResetCase {
  short reset;
  short expected;
};

class BlockIOReset : public BlockExchange, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(BlockIOReset, ResultFollowsTheReset) {
  unsigned char block[3] = {0x55, 0x01, 0x02};
  bus.QueueResets({GetParam().reset});
  EXPECT_EQ(LkBlockIO(bus.session(), block, 3), GetParam().expected);
  EXPECT_EQ(bus.Count("LkTouchReset"), 1);
  // An expected result of 3 is the block's length and so stands for an exchange that ran; with
  // another result no byte may go out after the reset.
  EXPECT_EQ(bus.Count("LkTouchByte"), GetParam().expected == 3 ? 3 : 0);
}

// Results 1 and 2 let the exchange go on. 0, 3 and 5 become -7, 4 becomes -1, and a negative
// result such as -6 is handed on unchanged.
INSTANTIATE_TEST_SUITE_P(Results, BlockIOReset,
                         ::testing::Values(ResetCase{1, 3}, ResetCase{2, 3}, ResetCase{0, -7}, ResetCase{3, -7},
                                           ResetCase{5, -7}, ResetCase{4, -1}, ResetCase{-6, -6}));

TEST_F(BlockExchange, NegativeByteResultEndsTheExchange) {
  unsigned char block[4] = {0x10, 0x20, 0x30, 0x40};
  bus.QueueBytes({0x11, -4});
  EXPECT_EQ(LkBlockStream(bus.session(), block, 4), -4);
  // The failing byte was itself sent, hence two calls; the third and fourth bytes never went out.
  // Storing the low bits of -4 would have put 0xFC into block[1].
  EXPECT_EQ(bus.Count("LkTouchByte"), 2);
  EXPECT_EQ(block[0], 0x11);
  EXPECT_EQ(block[1], 0x20);  // not overwritten by the failed byte's low bits
  EXPECT_EQ(block[2], 0x30);
  EXPECT_EQ(block[3], 0x40);
}

TEST_F(BlockExchange, NegativeByteResultReachesTheBlockIOCaller) {
  unsigned char block[2] = {0xFF, 0xFF};
  bus.QueueBytes({-9});
  EXPECT_EQ(LkBlockIO(bus.session(), block, 2), -9);
}

TEST_F(BlockExchange, InvalidSessionAndPortNotReady) {
  unsigned char block[2] = {1, 2};
  bus.SetValidSession(0);
  EXPECT_EQ(LkBlockStream(bus.session(), block, 2), VESK_NO_SESSION);
  // The session is made valid again, so that the -1 below can only come from the port setup.
  bus.SetValidSession(1);
  bus.SetPortSetup(0);
  EXPECT_EQ(LkBlockStream(bus.session(), block, 2), -1);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
}

// With bytes asked for, a null block is refused; with length 0 the same null pointer is accepted
// and gives 0.
TEST_F(BlockExchange, NullBlockIsANoBufferResult) {
  EXPECT_EQ(LkBlockStream(bus.session(), nullptr, 3), VESK_NO_SESSION);
  EXPECT_EQ(LkBlockIO(bus.session(), nullptr, 3), VESK_NO_SESSION);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
}

// A plain TEST, because the fixture would start the bus with its default driver. The zero counts
// show that the library's own reset and byte loop stays out of the way.
TEST(BlockExchangeDriverOwn, DriversOwnBlockIOIsUsed) {
  ScriptedBus bus;
  ScriptedBus::Options options;
  options.variant = ScriptedVariant::OwnBlockIO;
  ASSERT_TRUE(bus.Start(options));
  unsigned char block[2] = {0x33, 0xFF};
  EXPECT_EQ(LkBlockIO(bus.session(), block, 2), 2);
  EXPECT_EQ(bus.Count("LkBlockIO"), 1);
  EXPECT_EQ(bus.Count("LkTouchReset"), 0);
  EXPECT_EQ(bus.Count("LkTouchByte"), 0);
}

}  // namespace
