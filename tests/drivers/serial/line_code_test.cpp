// The line code alone: which echoes mean what, and which no open-drain line can
// give. The driver and the line emulator both rest on these.
#include <gtest/gtest.h>

#include "line_code.h"

namespace {

using vser::line::ClassifyResetEcho;
using vser::line::ResetEcho;
using vser::line::SlotEchoBit;

TEST(LineCode, ResetEchoes) {
  struct Case {
    std::uint8_t echo;
    ResetEcho meaning;
  };
  const Case cases[] = {
      {0xF0, ResetEcho::NoDevice},    // the byte came back as sent
      {0xE0, ResetEcho::Presence},    // presence pulse over bit 4
      {0x80, ResetEcho::Presence},    // a long presence pulse
      {0x00, ResetEcho::Shorted},     // the line never came up
      {0xF8, ResetEcho::Impossible},  // bit 3 high while the master held it low
      {0x5A, ResetEcho::Impossible},
      {0xFF, ResetEcho::Impossible},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyResetEcho(c.echo), c.meaning) << "echo 0x" << std::hex << int(c.echo);
  }
}

TEST(LineCode, SlotEchoes) {
  struct Case {
    std::uint8_t sent, echo;
    int bit;
  };
  const Case cases[] = {
      {0xFF, 0xFF, 1},   // nobody pulled the line low
      {0xFF, 0xFE, 0},   // a device held the line through bit 0
      {0xFF, 0xF8, 0},   // ... through bit 2
      {0xFF, 0x80, 0},   // ... through bit 6
      {0xFF, 0x00, 0},   // ... through the whole slot
      {0xFF, 0x7F, -1},  // low at the end of the slot only: not a device answer
      {0xFF, 0x5A, -1},  // the line went low twice
      {0xFF, 0xFD, -1},  // low in bit 1 but not bit 0
      {0x00, 0x00, 0},   // a written 0 comes back as sent
      {0x00, 0x01, -1},  // the line high while the master held it low
      {0x00, 0xFF, -1},
      {0xF0, 0xF0, -1},  // not a slot byte at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlotEchoBit(c.sent, c.echo), c.bit)
        << "sent 0x" << std::hex << int(c.sent) << ", echo 0x" << int(c.echo);
  }
}

}  // namespace
