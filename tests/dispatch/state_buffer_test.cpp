// The StateBuffer: initialisation, port slots, blocks and the search state.
#include "dispatch/state_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "dispatch/vesk32.h"

namespace vesk {
namespace {

// Builds a handle with the port type in bits 4 to 7 and the port number in bits 0 to 3: Session(2,
// 1) is 0x21.
int Session(int type, int number) { return (type << 4) | number; }

TEST(StateBuffer, ZeroFilledBufferIsInitialisedAndPortGetsBlockZero) {
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  buffer[layout::kJobArea] = 0x77;  // the job area is not touched
  const PortStateBlock block = GetPortBlock(Session(2, 1), buffer.data());
  ASSERT_TRUE(block);
  // The header is 35 bytes long: three bytes, of which the last two are the marks checked below,
  // then sixteen slots of two bytes each. Block zero follows it.
  EXPECT_EQ(block.bytes(), buffer.data() + 35);
  EXPECT_EQ(buffer[1], 0xA5);
  EXPECT_EQ(buffer[2], 0x5A);
  // The first slot takes the type and then the number of the port that asked first.
  EXPECT_EQ(buffer[3], 2);
  EXPECT_EQ(buffer[4], 1);
  // The other fifteen slots, bytes 5 to 34, hold 0xFF while they are unused, so they cannot be
  // taken for type 0, port 0, whose slot is two zero bytes.
  for (std::size_t i = 5; i < 35; ++i) EXPECT_EQ(buffer[i], 0xFF) << i;
  for (std::size_t i = 35; i < 35 + 154; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[layout::kJobArea], 0x77);
}

TEST(StateBuffer, InitialisationClearsEverythingBeforeTheJobArea) {
  // A buffer full of 0xCC lacks the marks in bytes 1 and 2, so it counts as not initialised and is
  // cleared, up to the last byte before the job area.
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0xCC);
  ASSERT_TRUE(GetPortBlock(Session(0, 0), buffer.data()));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[layout::kJobArea - 1], 0);
  EXPECT_EQ(buffer[layout::kJobArea], 0xCC);
}

TEST(StateBuffer, PortsKeepTheirBlocksInOrderOfFirstUse) {
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE, 0);
  const PortStateBlock first = GetPortBlock(Session(1, 0), buffer.data());
  const PortStateBlock second = GetPortBlock(Session(1, 1), buffer.data());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second.bytes() - first.bytes(), 154);
  first.setLastDiscrepancy(17);
  // The driver's own bits above bit 7 do not matter; a restarted session finds its state.
  const PortStateBlock again = GetPortBlock(0x7700 | Session(1, 0), buffer.data());
  // 0x7710 and 0x10 agree in their low eight bits, so both must find the same slot and the value
  // stored through the first block.
  EXPECT_EQ(again.bytes(), first.bytes());
  EXPECT_EQ(again.lastDiscrepancy(), 17);
}

TEST(StateBuffer, SeventeenthPortGetsNoBlock) {
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE, 0);
  for (int port = 0; port < 16; ++port) ASSERT_TRUE(GetPortBlock(Session(3, port), buffer.data())) << port;
  // All sixteen slots are taken, and a new port must be turned away rather than given another
  // port's block. Ports that already have a slot are still served, as the next check shows.
  EXPECT_FALSE(GetPortBlock(Session(4, 0), buffer.data()));
  EXPECT_TRUE(GetPortBlock(Session(3, 15), buffer.data()));
}

TEST(StateBuffer, NullBufferHasNoBlockAndNoJobArea) {
  EXPECT_FALSE(GetPortBlock(0, nullptr));
  EXPECT_FALSE(GetJobArea(0, nullptr));
  EXPECT_EQ(GetStateBuffer(0, nullptr), nullptr);
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  // The job area begins where the sixteen blocks end: 35 + 16 * 154 = 2499.
  EXPECT_EQ(GetJobArea(0, buffer.data()).bytes(), buffer.data() + 2499);
}

TEST(SearchState, SavesAndRestoresThePositionAndTheCurrentDevice) {
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE, 0);
  const int session = Session(0, 2);
  const PortStateBlock block = GetPortBlock(session, buffer.data());
  const std::uint8_t rom[8] = {0x0C, 1, 2, 3, 4, 5, 6, 0x9A};
  std::copy(rom, rom + 8, block.rom());
  block.setLastDiscrepancy(40);
  block.setLastFamilyDiscrepancy(3);
  block.setLastDevice(0);

  std::uint8_t record[VESK_SEARCH_STATE_SIZE] = {};
  // A third argument of 1 saves and 0 restores. The record holds the eight ROM bytes, then the
  // last discrepancy at 8, the last family discrepancy at 9 and the last device flag at 10.
  ASSERT_EQ(LkSearchState(session, buffer.data(), 1, record), 1);
  EXPECT_TRUE(std::equal(rom, rom + 8, record));
  EXPECT_EQ(record[8], 40);
  EXPECT_EQ(record[9], 3);
  EXPECT_EQ(record[10], 0);

  // Move on, then restore the saved position: the listing starts over too.
  block.rom()[1] = 0xEE;
  // These values differ from the saved ones, so the checks after the restore cannot pass by
  // accident. The listing position has no check in the record; the restore must set it to 0.
  block.setLastDiscrepancy(0);
  block.setLastDevice(1);
  block.setListingPosition(5);
  ASSERT_EQ(LkSearchState(session, buffer.data(), 0, record), 1);
  EXPECT_TRUE(std::equal(rom, rom + 8, block.rom()));
  EXPECT_EQ(block.lastDiscrepancy(), 40);
  EXPECT_EQ(block.lastDevice(), 0);
  EXPECT_EQ(block.listingPosition(), 0);
}

TEST(SearchState, NoBlockOrNoRecordGivesZero) {
  std::vector<std::uint8_t> buffer(VESK_STATE_BUFFER_SIZE, 0);
  // Uses up all sixteen slots with type 5, so type 6 cannot get a block. A null buffer and a null
  // record must fail with the same 0.
  for (int port = 0; port < 16; ++port) GetPortBlock(Session(5, port), buffer.data());
  std::uint8_t record[VESK_SEARCH_STATE_SIZE] = {};
  EXPECT_EQ(LkSearchState(Session(6, 0), buffer.data(), 1, record), 0);
  EXPECT_EQ(LkSearchState(Session(5, 0), nullptr, 1, record), 0);
  EXPECT_EQ(LkSearchState(Session(5, 0), buffer.data(), 1, nullptr), 0);
}

}  // namespace
}  // namespace vesk
