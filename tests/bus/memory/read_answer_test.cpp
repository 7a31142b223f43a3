// A page read that answers no bytes, or fewer than needed, is a failed read for
// the routines that rely on it: the kind-2 redirection lookup of LkReadPacket and
// the kind-2 read-back of LkProgramByte. The page read is the driver's own here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/memory/memory_script.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

namespace {

using vesk::testing::Bytes;
using vesk::testing::BuiltDriverPath;
using vesk::testing::Concat;
using vesk::testing::Crc8Answer;
using vesk::testing::MakeRom;
using vesk::testing::MatchRom;
using vesk::testing::Rom;

// Must match the signature and calling convention of the driver's OwnReadPageAnswer: the entry is
// looked up by name as an untyped pointer, so the compiler cannot check the cast.
typedef void(VESK_API* AnswerFn)(short, int);

constexpr int kPortType = 8;

// Runs a second session on a driver that has its own LkExtendedReadPage. The test loads the same
// path that the setting names, so the answers it sets reach the very module that serves the
// session.
class DriverReadPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Start());
    const std::string path = BuiltDriverPath("vesk_memory_ownreadpage");
    // The setting "TYPE8" names the driver for this port type and has to be written before the
    // session is started.
    ASSERT_TRUE(vesk::platform::testing::WriteStringSetting(("TYPE" + std::to_string(kPortType)).c_str(), path.c_str()));
    session = LkExtendedStartSession(3, kPortType, nullptr);
    ASSERT_GE(session, 0);
    driver = vesk::platform::LoadLibraryByName(path.c_str());
    ASSERT_NE(driver, nullptr);
    answer = reinterpret_cast<AnswerFn>(vesk::platform::LookupEntry(driver, "OwnReadPageAnswer"));
    queue = reinterpret_cast<ScriptQueueFn>(vesk::platform::LookupEntry(driver, "ScriptQueueBytes"));
    readLog = reinterpret_cast<ScriptReadLogFn>(vesk::platform::LookupEntry(driver, "ScriptReadLog"));
    clearLog = reinterpret_cast<ScriptResetFn>(vesk::platform::LookupEntry(driver, "ScriptClearLog"));
    ASSERT_TRUE(answer && queue && readLog && clearLog);
  }
  void TearDown() override {
    // Gives back only the reference taken in SetUp. The check for null matters because TearDown
    // also runs when SetUp stopped early.
    if (driver != nullptr) vesk::platform::ReleaseLibrary(driver);
  }
  void MakeCurrent(const Rom& rom) {
    std::vector<short> elements(rom.begin(), rom.end());
    ASSERT_EQ(LkRom(session, bus.stateBuffer(), elements.data()), 1);
    // Drops whatever selecting the device logged, so that Resets() counts only what the test does
    // afterwards.
    clearLog();
  }
  void Answer(const Bytes& bytes) {
    const std::vector<short> values(bytes.begin(), bytes.end());
    queue(values.data(), static_cast<int>(values.size()));
  }
  int Resets() {
    // The first call, with no buffer, asks for the length of the log; one more byte is added for
    // the terminating zero.
    std::string text(static_cast<std::size_t>(readLog(nullptr, 0)) + 1, '\0');
    readLog(text.data(), static_cast<int>(text.size()));
    int n = 0;
    for (std::size_t at = text.find("LkTouchReset"); at != std::string::npos; at = text.find("LkTouchReset", at + 1)) ++n;
    return n;
  }

  vesk::testing::ScriptedBus bus;
  // The calls under test use this session, not bus.session(); the bus supplies the state buffer.
  int session = -1;
  vesk::platform::LibraryHandle driver = nullptr;
  AnswerFn answer = nullptr;
  ScriptQueueFn queue = nullptr;
  ScriptReadLogFn readLog = nullptr;
  ScriptResetFn clearLog = nullptr;
};

// The result the driver's page read gives, the page the packet is asked for, and what LkReadPacket
// must return.
struct StatusAnswer {
  const char* name;
  short answer;
  int page;
  short expected;
};

class Kind2StatusLookup : public DriverReadPage, public ::testing::WithParamInterface<StatusAnswer> {};

TEST_P(Kind2StatusLookup, IsAFailedReadWithoutThePagesByte) {
  MakeCurrent(MakeRom(0x11, 0x21));  // kind 2, two pages
  // The driver fills the buffer with 0xFF even when it answers 0 bytes. That value reads as "not
  // redirected", so a lookup that ignored the count would go on to read the packet.
  answer(GetParam().answer, 0xFF);
  unsigned char buffer[64];
  EXPECT_EQ(LkReadPacket(session, bus.stateBuffer(), static_cast<short>(GetParam().page), buffer, 64),
            GetParam().expected);
  EXPECT_EQ(Resets(), 0);  // the packet read never started
}

// Two bytes do not reach the entry of page 1, while the eight in the next test do. A negative
// answer is not turned into -4 but returned as it is.
INSTANTIATE_TEST_SUITE_P(Cases, Kind2StatusLookup,
                         ::testing::Values(StatusAnswer{"NoBytes", 0, 0, -4},
                                           StatusAnswer{"TooFewForPage1", 2, 1, -4},
                                           StatusAnswer{"FailureAsItIs", -7, 0, -7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverReadPage, Kind2StatusLookupWithEnoughBytesGoesOn) {
  const Rom rom = MakeRom(0x11, 0x21);
  MakeCurrent(rom);
  answer(8, 0xFF);  // not redirected
  unsigned char buffer[64];
  // The echoing driver then fails the page's CRC-8: the packet read did start.
  EXPECT_EQ(LkReadPacket(session, bus.stateBuffer(), 1, buffer, 64), -7);
  EXPECT_EQ(Resets(), 1);
}

TEST_F(DriverReadPage, Kind2ReadBackAnsweringNothingIsNotASuccess) {
  const Rom rom = MakeRom(0x11, 0x22);
  MakeCurrent(rom);
  // The write command 0x0F, address 3 with its low byte first, and the value 0x00. The device
  // echoes these, then sends their CRC-8 and the byte it now holds.
  const Bytes pass = {0x0F, 0x03, 0x00, 0x00};
  Answer(Concat({MatchRom(rom), pass, Crc8Answer(pass), {0x00}}));
  // The buffer is filled with the very zero that was to be programmed, but the count is 0. Only
  // the count tells this failure from the success in the next test.
  answer(0, 0x00);
  short group = 8;
  EXPECT_EQ(LkProgramByte(session, bus.stateBuffer(), 0x00, 3, 0, &group, 0), -4);
}

// Differs from the test before only in the count: 32 bytes answered make the same zero valid
// evidence.
TEST_F(DriverReadPage, Kind2ReadBackShowingTheZeroIsASuccess) {
  const Rom rom = MakeRom(0x11, 0x22);
  MakeCurrent(rom);
  const Bytes pass = {0x0F, 0x03, 0x00, 0x00};
  Answer(Concat({MatchRom(rom), pass, Crc8Answer(pass), {0x00}}));
  answer(32, 0x00);
  short group = 8;
  EXPECT_EQ(LkProgramByte(session, bus.stateBuffer(), 0x00, 3, 0, &group, 0), 1);
}

}  // namespace
