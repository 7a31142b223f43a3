// The library's memory routines against the line driver (line_driver/), whose
// every slot and reset answer comes from the input: a device that answers anything
// at all. Every routine must end with a result in bounded time and write nothing
// outside the caller's buffers (each buffer is exactly as large as the routine's
// contract allows, so the address sanitizer sees one byte too many).
//
// Input: 8 bytes ROM number (byte 7 is replaced by its CRC-8, so that the device
// check passes and the routines run on), 1 byte routine, 2 bytes page or
// address, 2 bytes length or value, 1 byte flags; the rest feeds the line.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/crc.h"
#include "dispatch/vesk32.h"
#include "fuzz/driver_settings.h"
#include "fuzz/line_driver/line_driver.h"
#include "platform/platform.h"

// The library's level holds wait for the device's copy; against the line driver
// there is nothing to wait for. The fuzzer is linked with --wrap for this name.
extern "C" void __wrap__ZN4vesk8platform17SleepMillisecondsEj(unsigned) {}

namespace {

constexpr std::size_t kHeader = 14;

struct Harness {
  LineFuzzFeedFunction feed = nullptr;
  int session = -1;
};

Harness StartLibrary() {
  const DriverSettings settings = WriteDriverSettings(VESK_LINE_DRIVER);
  vesk::OnProcessAttach();
  Harness harness;
  harness.session = LkExtendedStartSession(0, 0, nullptr);
  void* driver = dlopen(VESK_LINE_DRIVER, RTLD_NOW | RTLD_NOLOAD);
  if (driver != nullptr) harness.feed = reinterpret_cast<LineFuzzFeedFunction>(dlsym(driver, kLineFuzzFeedName));
  if (harness.session < 0 || harness.feed == nullptr) {
    std::fprintf(stderr, "the line driver %s cannot be used (session %d)\n", VESK_LINE_DRIVER, harness.session);
    std::abort();
  }
  RemoveDriverSettings(settings);
  return harness;
}

short Word(const std::uint8_t* bytes) { return static_cast<short>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Harness harness = StartLibrary();
  if (size < kHeader) return 0;
  std::vector<unsigned char> state(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  short rom[VESK_ROM_BUFFER_ELEMENTS] = {0};
  std::uint8_t romBytes[8];
  for (int i = 0; i < 7; ++i) romBytes[i] = data[i];
  romBytes[7] = vesk::crc::Crc8(romBytes, 7);
  for (int i = 0; i < 8; ++i) rom[i] = romBytes[i];
  harness.feed(data + kHeader, size - kHeader);
  if (LkRom(harness.session, state.data(), rom) != 1) std::abort();

  const int routine = data[8] % 5;
  const short where = Word(data + 9);
  const short amount = Word(data + 11);
  const std::uint8_t flags = data[13];
  switch (routine) {
    case 0: {  // a page: every kind fills at most 40 bytes
      std::vector<unsigned char> page(40);
      LkExtendedReadPage(harness.session, state.data(), static_cast<short>(where & 0x1FF), page.data(), flags & 1);
      break;
    }
    case 1: {  // a packet of at most the limit given
      const short limit = static_cast<short>(amount & 0x3FF);
      std::vector<unsigned char> packet(static_cast<std::size_t>(limit > 0 ? limit : 1));
      LkReadPacket(harness.session, state.data(), static_cast<short>(where & 0x1FF), packet.data(), limit);
      break;
    }
    case 2: {  // a packet written from the end of the input's header
      const short length = static_cast<short>(amount & 0x3FF);
      std::vector<unsigned char> packet(static_cast<std::size_t>(length > 0 ? length : 1), flags);
      LkWritePacket(harness.session, state.data(), static_cast<short>(where & 0x1FF), packet.data(), length);
      break;
    }
    case 3: {
      short group = static_cast<short>(flags >> 4);
      LkProgramByte(harness.session, state.data(), static_cast<short>(amount & 0xFF), where, flags & 1, &group,
                    (flags >> 1) & 1);
      break;
    }
    case 4: {
      short group = static_cast<short>(flags >> 4);
      const short length = static_cast<short>(amount & 0x1FF);
      std::vector<unsigned char> block(static_cast<std::size_t>(length > 0 ? length : 1), flags);
      LkProgramBlock(harness.session, state.data(), block.data(), length, where, &group);
      break;
    }
  }
  return 0;
}
