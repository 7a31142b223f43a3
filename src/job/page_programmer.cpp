#include "job/page_programmer.h"

#include <algorithm>
#include <array>

#include "bus/page_stream.h"
#include "dispatch/vesk32.h"
#include "fs/core/packet_io.h"

namespace vesk::job {

using fs::kImageBytes;
namespace {

constexpr short kStatusMemory = 1;
constexpr short kKeepZeros = 1;
constexpr std::size_t kReadImage = 40;
// Calls of a stream read while it fails on the line, as for a single page.
constexpr int kReadCalls = 4;
// A byte that needs more pulses than one programming call allows (a device that
// clears only a bit or two a pulse) is half programmed when the call gives up; it is
// finished by calling again, which goes on from the bits already programmed. A byte
// has 8 bits, so a call that makes progress each time is done after 8 calls.
constexpr int kCallsPerByte = 8;

}  // namespace

short MapProgrammingResult(short r) {
  switch (r) {
    case VESK_BUS_CHECK_FAILED: return VESK_FS_CHECK_FAILED;
    case VESK_NO_SESSION: return VESK_NO_SESSION;
    default: return VESK_FS_BAD_OPERATION;
  }
}

void PageProgrammer::ReadAhead(const std::array<bool, 256>& pages) {
  unsigned first = 0;
  while (first < view_.pages) {
    if (!pages[first]) {
      ++first;
      continue;
    }
    unsigned end = first + 1;
    while (end < view_.pages && pages[end]) ++end;
    // A single page costs a stream what it costs a page read: read it as one.
    if (end - first == 1) {
      readAhead_[first] = ReadFromDevice(first, readAheadImages_[first]) == VESK_OK;
    } else {
      std::vector<std::uint8_t> bytes((end - first) * kImageBytes);
      std::vector<std::uint8_t> redirections(end - first);
      short r = VESK_BUS_DEVICE_FAILED;
      for (int call = 0; call < kReadCalls && r == VESK_BUS_DEVICE_FAILED; ++call) {
        r = generic::ReadDataPageStream(session_, stateBuffer_, first, end - first, bytes.data(), redirections.data());
      }
      for (unsigned p = first; r > 0 && p < end; ++p) {
        std::copy(bytes.begin() + (p - first) * kImageBytes, bytes.begin() + (p - first + 1) * kImageBytes,
                  readAheadImages_[p].begin());
        readAhead_[p] = true;
      }
    }
    first = end;
  }
}

void PageProgrammer::TakeAsBlank(unsigned page) {
  if (page >= readAhead_.size()) return;
  readAheadImages_[page].fill(fs::kUnprogrammedByte);
  readAhead_[page] = true;
}

short PageProgrammer::ReadPage(unsigned page, PageImage& out) {
  if (page < readAhead_.size() && readAhead_[page]) {
    // Once: after its programming the page is what the device now holds.
    readAhead_[page] = false;
    out = readAheadImages_[page];
    return VESK_OK;
  }
  return ReadFromDevice(page, out);
}

short PageProgrammer::ReadFromDevice(unsigned page, PageImage& out) {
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
  // stays open from byte to byte. A run the device did not finish is read back and
  // programmed again from where it stopped, as long as each call programs more.
  for (int call = 0;; ++call) {
    r = ProgramRuns(page * kImageBytes, image.data(), now.data(), kImageBytes, mask);
    if (r != VESK_BUS_DEVICE_FAILED || call + 1 >= kCallsPerByte) break;
    PageImage before = now;
    const short read = ReadPage(page, now);
    if (read < 0) return read;
    if (now == before) break;  // no bit moved: the page will not take the bytes
  }
  if (r < 0) return r;
  ++pagesProgrammed_;
  return VESK_OK;
}

short PageProgrammer::ProgramRuns(unsigned address, const std::uint8_t* image, const std::uint8_t* now,
                                  unsigned count, std::uint32_t mask) {
  const auto selected = [count, mask](unsigned i) { return count > kImageBytes || (mask >> i & 1u) != 0; };
  unsigned i = 0;
  while (i < count) {
    if (!selected(i) || image[i] == now[i]) {
      ++i;
      continue;
    }
    unsigned end = i;
    while (end < count && selected(end) && image[end] != now[end]) ++end;
    std::vector<std::uint8_t> run(image + i, image + end);
    const short length = static_cast<short>(end - i);
    const short r = LkProgramBlock(session_, stateBuffer_, run.data(), length, static_cast<short>(address + i), &groupSize_);
    if (r != length) return r < 0 ? r : VESK_BUS_DEVICE_FAILED;
    i = end;
  }
  return VESK_OK;
}

short PageProgrammer::ProgramPages(unsigned first, const std::vector<PageImage>& images) {
  const std::size_t count = images.size();
  if (first + count > readAhead_.size()) return VESK_FS_NOT_FOUND;
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> now;
  for (std::size_t k = 0; k < count; ++k) {
    const PageImage& held = readAheadImages_[first + k];
    if (!readAhead_[first + k]) return VESK_FS_NOT_FOUND;
    for (unsigned i = 0; i < kImageBytes; ++i) {
      if ((images[k][i] & ~held[i]) != 0) return VESK_FS_NOT_FOUND;
    }
    image.insert(image.end(), images[k].begin(), images[k].end());
    now.insert(now.end(), held.begin(), held.end());
  }
  // From here the pages change: whatever happens, they are read from the device again.
  for (std::size_t k = 0; k < count; ++k) readAhead_[first + k] = false;
  const short r = ProgramRuns(first * kImageBytes, image.data(), now.data(), static_cast<unsigned>(image.size()), ~0u);
  if (r < 0) return r;
  pagesProgrammed_ += static_cast<unsigned>(count);
  return VESK_OK;
}

short PageProgrammer::ProgramStatusByte(std::uint16_t address, std::uint8_t value, short keepZeros) {
  short r = VESK_BUS_DEVICE_FAILED;
  for (int call = 0; call < kCallsPerByte && r == VESK_BUS_DEVICE_FAILED; ++call) {
    r = LkProgramByte(session_, stateBuffer_, static_cast<short>(value), static_cast<short>(address), kStatusMemory,
                      &groupSize_, keepZeros);
  }
  return r;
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
    const short r = ProgramStatusByte(static_cast<std::uint16_t>(address),
                                      static_cast<std::uint8_t>(~newBits[address]), kKeepZeros);
    if (r != VESK_OK) return MapProgrammingResult(r);
    for (unsigned p = 0; p < view_.pages; ++p) {
      if (pages[p] && InUseAddress(view_.kind, p) == address) view_.inUse[p] = true;
    }
  }
  return VESK_OK;
}

short PageProgrammer::Redirect(unsigned page, std::uint8_t target, const std::vector<std::uint8_t>& path) {
  if (view_.redirection[page] == target) return VESK_OK;
  const std::uint16_t address = RedirectionAddress(view_.kind, page);
  // One call a value of the path: each adds one bit, so the byte can only show the
  // values of the path on its way. Without a path the byte goes in one call.
  std::vector<std::uint8_t> steps = path;
  if (steps.empty() || steps.back() != target) steps.assign(1, target);
  for (const std::uint8_t value : steps) {
    const short r = ProgramStatusByte(address, static_cast<std::uint8_t>(~value), 0);
    if (r != VESK_OK) return MapProgrammingResult(r);
  }
  view_.redirection[page] = target;
  view_.unfinished[page] = 0;
  return VESK_OK;
}

}  // namespace vesk::job
