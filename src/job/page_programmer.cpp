#include "job/page_programmer.h"

#include <array>

#include "dispatch/vesk32.h"
#include "fs/packet_io.h"

namespace vesk::job {

using fs::kImageBytes;
namespace {

constexpr short kStatusMemory = 1;
constexpr short kKeepZeros = 1;
constexpr std::size_t kReadImage = 40;

}  // namespace

short MapProgrammingResult(short r) {
  switch (r) {
    case VESK_BUS_CHECK_FAILED: return VESK_FS_CHECK_FAILED;
    case VESK_NO_SESSION: return VESK_NO_SESSION;
    default: return VESK_FS_BAD_OPERATION;
  }
}

short PageProgrammer::ReadPage(unsigned page, PageImage& out) {
  std::array<std::uint8_t, kReadImage> image{};
  const short r = fs::ReadDataPageRetrying(session_, stateBuffer_, static_cast<short>(page), image.data());
  if (r <= 0) return r == VESK_BUS_DEVICE_FAILED ? VESK_FS_DAMAGED : MapProgrammingResult(r);
  std::copy(image.begin(), image.begin() + kImageBytes, out.begin());
  return VESK_OK;
}

short PageProgrammer::ProgramPage(unsigned page, const PageImage& image, std::uint32_t mask) {
  PageImage now{};
  short r = ReadPage(page, now);
  if (r < 0) return r;
  for (unsigned i = 0; i < kImageBytes; ++i) {
    if ((mask >> i & 1u) == 0) continue;
    if ((image[i] & ~now[i]) != 0) return VESK_BUS_ALREADY_ZERO;
  }
  // Runs of bytes that differ go out as one block, so the device's write command
  // stays open from byte to byte.
  unsigned i = 0;
  while (i < kImageBytes) {
    if ((mask >> i & 1u) == 0 || image[i] == now[i]) {
      ++i;
      continue;
    }
    unsigned end = i;
    while (end < kImageBytes && (mask >> end & 1u) != 0 && image[end] != now[end]) ++end;
    std::array<std::uint8_t, kImageBytes> run{};
    std::copy(image.begin() + i, image.begin() + end, run.begin());
    const short length = static_cast<short>(end - i);
    r = LkProgramBlock(session_, stateBuffer_, run.data(), length, static_cast<short>(page * kImageBytes + i),
                       &groupSize_);
    if (r != length) return r < 0 ? r : VESK_BUS_DEVICE_FAILED;
    i = end;
  }
  ++pagesProgrammed_;
  return VESK_OK;
}

short PageProgrammer::MarkInUse(const std::array<bool, 256>& pages) {
  // One status byte holds the bits of several pages: program each byte once.
  std::array<std::uint8_t, 256> newBits{};
  std::array<bool, 256> touched{};
  for (unsigned p = 0; p < view_.pages; ++p) {
    if (!pages[p] || view_.inUse[p]) continue;
    const std::uint16_t address = InUseAddress(view_.kind, p);
    newBits[address] = static_cast<std::uint8_t>(newBits[address] | InUseBit(view_.kind, p));
    touched[address] = true;
  }
  for (unsigned address = 0; address < touched.size(); ++address) {
    if (!touched[address]) continue;
    // Keep-zeros: bits already 0 (pages in use, protection bits) may stay 0.
    const short value = static_cast<short>(static_cast<std::uint8_t>(~newBits[address]));
    const short r = LkProgramByte(session_, stateBuffer_, value, static_cast<short>(address), kStatusMemory,
                                  &groupSize_, kKeepZeros);
    if (r != VESK_OK) return MapProgrammingResult(r);
    for (unsigned p = 0; p < view_.pages; ++p) {
      if (pages[p] && InUseAddress(view_.kind, p) == address) view_.inUse[p] = true;
    }
  }
  return VESK_OK;
}

short PageProgrammer::Redirect(unsigned page, std::uint8_t target) {
  if (view_.redirection[page] == target) return VESK_OK;
  const short value = static_cast<short>(static_cast<std::uint8_t>(~target));
  const short r = LkProgramByte(session_, stateBuffer_, value, static_cast<short>(RedirectionAddress(view_.kind, page)),
                                kStatusMemory, &groupSize_, 0);
  if (r != VESK_OK) return MapProgrammingResult(r);
  view_.redirection[page] = target;
  return VESK_OK;
}

}  // namespace vesk::job
