/*
 * Decodes an EPROM device's data and status memory into the file system state the tests compare,
 * and supplies the helpers that prepare and change such devices. ReadEprom resolves the
 * redirections into a plain image, passes it with a bitmap built from status memory to
 * ReadImageWithBitmap, then maps the reachable pages back to the physical pages behind them.
 * StatusLayout gives it the address and bit of each status field. The EpromTest helpers work on
 * the fixture's current device.
 */
#include "job/eprom_fixture.h"

#include <algorithm>
#include <set>

#include "bus/crc.h"
#include "fs/core/page_cache.h"

namespace vesk::testing {

namespace {
constexpr int kPage = 32;
bool Kind3(int kind) { return kind == 3; }
}  // namespace

// Outside kind 3, status byte 0 holds both maps: protection in bits 0 to 3, in-use in bits 4 to 7.
// On kind 3, page 10 is bit 2 of byte 65.
int StatusLayout::InUseAddress(int page) const { return Kind3(kind) ? 64 + page / 8 : 0; }
int StatusLayout::InUseBit(int page) const { return Kind3(kind) ? 1 << (page % 8) : 1 << (4 + page); }
int StatusLayout::RedirectionAddress(int page) const { return (Kind3(kind) ? 256 : 1) + page; }
int StatusLayout::ProtectionAddress(int page) const { return Kind3(kind) ? page / 8 : 0; }
int StatusLayout::ProtectionBit(int page) const { return Kind3(kind) ? 1 << (page % 8) : 1 << page; }
// -1 means the layout has no such byte; it must not be used as an index.
int StatusLayout::RedirectionProtectionAddress(int page) const { return Kind3(kind) ? 32 + page / 8 : -1; }

// A cleared bit marks a page in use, since programming only turns ones into zeros. An address past
// the end of the status memory reads as free.
bool StatusLayout::InUse(const Octets& status, int page) const {
  const auto at = static_cast<std::size_t>(InUseAddress(page));
  return at < status.size() && (status[at] & InUseBit(page)) == 0;
}

// The target is stored complemented: 0xF7 names page 8, and an unprogrammed 0xFF gives 0, no
// redirection. Page 0 can therefore never be a target.
int StatusLayout::Redirection(const Octets& status, int page) const {
  const auto at = static_cast<std::size_t>(RedirectionAddress(page));
  return at < status.size() ? static_cast<std::uint8_t>(~status[at]) : 0;
}

ImageState ReadEprom(const Octets& data, const Octets& status, const FsFamily& family) {
  const StatusLayout layout{family.kind, family.pages};
  Octets resolved(data.size(), 0xFF);
  std::vector<std::vector<int>> chains(static_cast<std::size_t>(family.pages));
  ImageState broken;
  for (int p = 0; p < family.pages; ++p) {
    int page = p;
    chains[static_cast<std::size_t>(p)].push_back(p);
    // A redirection to a page that holds nothing, or to the page itself, was cut off
    // while its byte was being programmed: the page is its own target.
    auto blank = [&data](int q) {
      return std::all_of(data.begin() + q * kPage, data.begin() + (q + 1) * kPage, [](std::uint8_t b) { return b == 0xFF; });
    };
    for (int steps = 0; layout.Redirection(status, page) != 0; ++steps) {
      const int next = layout.Redirection(status, page);
      // The range test comes first, so a target beyond the device is not read here but reaches the
      // error below.
      if (next == page || (next < family.pages && blank(next))) break;
      page = next;
      // A cycle never gives 0, so the step count ends it: on 16 pages, at step 17.
      if (steps > family.pages || page >= family.pages) {
        broken.problem = "redirection chain from page " + std::to_string(p) + " does not end";
        return broken;
      }
      chains[static_cast<std::size_t>(p)].push_back(page);
    }
    std::copy(data.begin() + page * kPage, data.begin() + (page + 1) * kPage, resolved.begin() + p * kPage);
    // A packet's CRC is seeded with the page that holds it; the resolved image shows
    // it at the page that was redirected, seeded as a packet of that page.
    const PagePacket moved = PacketAt(data, page);
    // The CRC covers the length byte and the data, and is stored complemented, low byte first: 8
    // data bytes put it at offsets 9 and 10. A damaged packet is copied unchanged, so it gains no
    // valid CRC.
    if (page != p && moved.ok) {
      std::uint8_t* at = resolved.data() + p * kPage;
      const std::uint16_t crc = static_cast<std::uint16_t>(~crc::Crc16(at, moved.data.size() + 1, static_cast<std::uint16_t>(p)));
      at[moved.data.size() + 1] = static_cast<std::uint8_t>(crc & 0xFF);
      at[moved.data.size() + 2] = static_cast<std::uint8_t>(crc >> 8);
    }
  }
  // Inverts the sense of status memory: here a set bit means in use. 32 bytes cover 256 pages.
  Octets bitmap(32, 0);
  for (int p = 0; p < family.pages; ++p) {
    if (layout.InUse(status, p)) bitmap[static_cast<std::size_t>(p / 8)] |= static_cast<std::uint8_t>(1 << (p % 8));
  }
  ImageState state = ReadImageWithBitmap(resolved, family.kind, bitmap);
  if (!state.valid) return state;
  // A page reached stands for every page of its redirection chain; two pages reached
  // must never end at the same place.
  std::set<int> physical;
  std::set<int> ends;
  for (int page : state.reachable) {
    const auto& chain = chains[static_cast<std::size_t>(page)];
    if (!ends.insert(chain.back()).second) {
      state.valid = false;
      state.problem = "two pages redirected to page " + std::to_string(chain.back());
      return state;
    }
    for (int q : chain) {
      physical.insert(q);
      if (!layout.InUse(status, q)) {
        state.valid = false;
        state.problem = "page " + std::to_string(q) + " holds data but is free";
        return state;
      }
    }
  }
  // Callers get physical pages, including the superseded ones along each chain.
  state.reachable = physical;
  return state;
}

// A failed ASSERT returns only from this helper; the calling test runs on.
void EpromTest::FormatProgrammed() {
  ASSERT_EQ(Job(), VESK_OK);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Program(), VESK_OK);
}

// Bits can only be cleared here, as on a real EPROM. The cache is dropped so that later reads see
// the new image.
void EpromTest::ClearStatusBits(int address, int bits) {
  Octets status = Image(VSIM_AREA_STATUS);
  status[static_cast<std::size_t>(address)] &= static_cast<std::uint8_t>(~bits);
  SetImage(status, VSIM_AREA_STATUS);
  fs::ResetPageCache();
}

// Counts bytes, not bits, over the common length only.
int EpromTest::Differing(const Octets& a, const Octets& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

// Opens the add file, or creates it if not found, with a fresh entry for the second call. A
// negative handle is returned as the error; otherwise the result is that of the write.
short EpromTest::AddFileWrite(const std::string& name, int operation, int offset, const Octets& data) {
  Octets entry = Entry(name, 100);
  short h = LkOpenFile(s(), b(), entry.data());
  if (h == VESK_FS_NOT_FOUND) {
    short allowance = 0;
    entry = Entry(name, 100);
    h = LkCreateFile(s(), b(), &allowance, entry.data());
  }
  if (h < 0) return h;
  Octets copy = data;
  const short r = LkWriteAddFile(s(), b(), h, static_cast<short>(operation), static_cast<short>(offset), copy.data(),
                                 static_cast<short>(copy.size()));
  LkCloseFile(s(), b(), h);
  return r;
}

short EpromTest::Terminate(const std::string& name) {
  Octets entry = Entry(name, 100);
  return LkTerminateAddFile(s(), b(), entry.data());
}

}  // namespace vesk::testing
