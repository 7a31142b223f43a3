// Sessions, the primitives' results, the block entries of the vsim32b variant and
// the accounting of slots, resets, pulses and bus time.
#include <cstring>

#include "sim_master.h"
#include "timings.h"

namespace vsim::test {
namespace {

// Calls the simulator's entries directly on one port and checks their return codes, the buffers
// they fill and the counters they move. The first two tests work with raw handles and numbers; the
// later ones pass a SimMaster's session to the entries. Where a device is added before counting,
// the counters are cleared in between. The expected handle and adapter text contain port 2, so
// they change with kPort.
constexpr int kPort = 2;

TEST(Sessions, HandleCarriesTypeAndPortAndEndsWithTheSession) {
  ASSERT_EQ(control::VsimClearBus(kPort), VSIM_OK);
  const int handle = entry::ExtendedStartSession(kPort, 5, nullptr);
  // The type fills the high four bits and the port the low four: type 5 on port 2 gives 5 * 16 + 2
  // = 0x52.
  EXPECT_EQ(handle, 0x52);
  EXPECT_EQ(entry::ValidSession(handle), 1);
  EXPECT_EQ(entry::ValidSession(0x62), 0) << "another type was not started on the port";
  EXPECT_EQ(entry::ValidSession(handle | 0x100), 0) << "no higher bits are handed out";
  EXPECT_EQ(entry::PortSetup(handle), 1);
  EXPECT_EQ(entry::Setup(handle), 1);
  EXPECT_EQ(entry::EndSession(handle), 1);
  EXPECT_EQ(entry::ValidSession(handle), 0);
  EXPECT_EQ(entry::TouchReset(handle), -1) << "primitives refuse an ended session";
  EXPECT_EQ(entry::TouchByte(handle, 0xFF), -1);
}

TEST(Sessions, PortOrTypeOutsideTheRangeIsRefused) {
  // Port and type each have four bits in the handle, so 16 is the first value past the end; a bad
  // type gets the same code as a bad port.
  EXPECT_EQ(entry::ExtendedStartSession(16, 0, nullptr), entry::kStartBadPort);
  EXPECT_EQ(entry::ExtendedStartSession(-1, 0, nullptr), entry::kStartBadPort);
  EXPECT_EQ(entry::ExtendedStartSession(0, 16, nullptr), entry::kStartBadPort);
}

TEST(Sessions, VersionAndAdapterTextsFitTheCallersBuffer) {
  char version[43];
  // The filler holds no zero byte, so the string comparison passes only if the entry writes its
  // own terminator.
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(entry::GetVersion(version), 1);
  EXPECT_STREQ(version, entry::kVersionText);
  SimMaster bus(kPort);
  char spec[43];
  EXPECT_EQ(entry::GetAdapterSpec(bus.session(), spec), 1);
  EXPECT_STREQ(spec, "simulated bus, port 2");
}

TEST(Primitives, SpeedAndLevelOperations) {
  SimMaster bus(kPort);
  const int s = bus.session();
  // A second argument of 1 reads the speed; 0 sets it and returns 1 for success, not the new
  // speed. Setting speed 0 therefore returns 1, and the next read gives 0.
  EXPECT_EQ(entry::VantorCom(s, 1, 0), 0);
  EXPECT_EQ(entry::VantorCom(s, 0, 1), 1);
  EXPECT_EQ(entry::VantorCom(s, 1, 0), 1);
  EXPECT_EQ(entry::VantorCom(s, 0, 0), 1);
  EXPECT_EQ(entry::VantorCom(s, 1, 0), 0);
  EXPECT_EQ(entry::VantorCom(s, 0, 2), 0) << "an unknown speed changes nothing";
  EXPECT_EQ(entry::VantorLevel(s, 1, 0, 0), 0);
  EXPECT_EQ(entry::VantorLevel(s, 0, 1, 0), 1);
  EXPECT_EQ(entry::VantorLevel(s, 1, 0, 0), 1);
  EXPECT_EQ(entry::VantorLevel(s, 0, 0, 0), 1);
  EXPECT_EQ(entry::VantorLevel(s, 1, 0, 0), 0);
  // Raising the level counts as one hold; the reads and the return to 0 add nothing.
  EXPECT_EQ(bus.Counters().level_holds, 1u);
}

TEST(Primitives, TouchBitReturnsTheLineInTheLowByte) {
  SimMaster bus(kPort);
  EXPECT_EQ(bus.Bit(1), 1);
  EXPECT_EQ(bus.Bit(0), 0);
  EXPECT_EQ(bus.Bit(3), 1) << "only bit 0 of the value is sent";
}

TEST(Accounting, CountersAndBusTimeFollowTheTimings) {
  struct Case {
    bool overdrive;
    std::uint64_t resetNs, slotNs;
  };
  for (const Case c : {Case{false, timing::kResetNormalNs, timing::kSlotNormalNs},
                       Case{true, timing::kResetOverdriveNs, timing::kSlotOverdriveNs}}) {
    SCOPED_TRACE(c.overdrive ? "overdrive" : "normal");
    SimMaster bus(kPort);
    bus.Add(0x0C, 1);
    ASSERT_EQ(control::VsimResetCounters(kPort), VSIM_OK);
    bus.SetOverdrive(c.overdrive);
    bus.Reset();
    bus.Byte(0xCC);
    bus.Byte(0xFF);
    bus.Bit(1);
    bus.Pulse();
    const VsimCounters n = bus.Counters();
    EXPECT_EQ(c.overdrive ? n.resets_overdrive : n.resets_normal, 1u);
    EXPECT_EQ(c.overdrive ? n.resets_normal : n.resets_overdrive, 0u);
    // Two bytes of 8 slots plus one single bit make 17; the reset is counted apart.
    EXPECT_EQ(c.overdrive ? n.slots_overdrive : n.slots_normal, 17u);
    EXPECT_EQ(n.touch_bytes, 2u);
    EXPECT_EQ(n.touch_bits, 1u);
    EXPECT_EQ(n.program_pulses, 1u);
    EXPECT_EQ(n.bus_time_ns, c.resetNs + 17 * c.slotNs + timing::kProgramPulseNs);
    ASSERT_EQ(control::VsimResetCounters(kPort), VSIM_OK);
    EXPECT_EQ(bus.Counters().bus_time_ns, 0u);
  }
}

TEST(BlockEntries, LengthAndResetResultsFollowTheBlockContract) {
  SimMaster bus(kPort);
  const int s = bus.session();
  unsigned char block[1025];
  std::memset(block, 0xFF, sizeof block);
  EXPECT_EQ(entry::BlockStream(s, block, 1025), -8);
  EXPECT_EQ(entry::BlockStream(0x7F, block, 1025), -8) << "the length is checked before the session";
  EXPECT_EQ(entry::BlockStream(0x7F, block, 4), VESK_NO_SESSION);
  EXPECT_EQ(entry::BlockIO(s, block, 1025), -8);
  EXPECT_EQ(entry::BlockIO(s, block, 4), -7) << "no device answered the reset";
  bus.Fault(VSIM_FAULT_PORT_SHORTED, -1, 1);
  EXPECT_EQ(entry::BlockIO(s, block, 4), -1);
  // Reset-again ends in the same -7 as an empty bus, while a shorted port gives -1. Each fault is
  // set for one reset, so it is spent before the next call.
  bus.Fault(VSIM_FAULT_RESET_AGAIN, -1, 1);
  EXPECT_EQ(entry::BlockIO(s, block, 4), -7);
  EXPECT_EQ(entry::BlockStream(s, block, 0), 0);
}

TEST(BlockEntries, BlockIoResetsThenExchangesAndIsCounted) {
  SimMaster bus(kPort);
  const RomNumber rom = bus.RomOf(bus.Add(0x0B, 0x77));
  ASSERT_EQ(control::VsimResetCounters(kPort), VSIM_OK);
  unsigned char block[1024];
  std::memset(block, 0xFF, sizeof block);
  // The 0xFF bytes after the command leave the line to the device, whose 8 ROM bytes replace
  // block[1] to block[8].
  block[0] = 0x33;
  EXPECT_EQ(entry::BlockIO(bus.session(), block, 1024), 1024);
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), block + 1)) << "read ROM answered inside the block";
  const VsimCounters n = bus.Counters();
  EXPECT_EQ(n.block_io_calls, 1u);
  // One BlockIO call raises the stream counter too, so the two counts are not disjoint.
  EXPECT_EQ(n.block_stream_calls, 1u);
  EXPECT_EQ(n.resets_normal, 1u);
  EXPECT_EQ(n.touch_bytes, 1024u);
}

TEST(BlockEntries, PortSetupFaultFailsTheStream) {
  SimMaster bus(kPort);
  // Stays in force for both calls below, until VsimClearFaults.
  bus.Fault(VSIM_FAULT_PORT_SETUP);
  unsigned char block[2] = {0xFF, 0xFF};
  EXPECT_EQ(entry::PortSetup(bus.session()), 0);
  EXPECT_EQ(entry::BlockStream(bus.session(), block, 2), -1);
  ASSERT_EQ(control::VsimClearFaults(kPort), VSIM_OK);
  EXPECT_EQ(entry::PortSetup(bus.session()), 1);
}

}  // namespace
}  // namespace vsim::test
