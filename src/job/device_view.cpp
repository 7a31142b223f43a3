/*
 * Reads status memory into a DeviceView and turns its inverted bits into plain values. Kinds 2 and
 * 4 are decoded from one status page; kind 3 flags the pages it needs, reads them in streams and
 * unpacks them by address. Both paths end in SortRedirections, which reads the data page a
 * redirection names and sets the value apart if that page is blank. KnownRedirections, called
 * before ReadDeviceView, can supply stored redirection bytes; MapRedirections, called after it,
 * stores them for later use.
 */
#include "job/device_view.h"

#include <algorithm>
#include <bitset>

#include "bus/redirection_map.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/fs_layout.h"
#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "fs/pending/page_image.h"

namespace vesk::job {
namespace {

using fs::device_layout::kStatusPageSize;
constexpr int kStatusReadCalls = 4;
// Kind 3 status memory.
constexpr unsigned kProtectionPage = 0;
constexpr unsigned kRedirectionProtectionPage = 4;
constexpr unsigned kRedirectionBytesPage = 32;
constexpr std::uint16_t kKind3Bitmap = 64;
// Kinds 2 and 4: status byte 0 and the redirection bytes after it.
constexpr unsigned kSmallInUseShift = 4;
constexpr unsigned kSmallPages = 4;
constexpr std::uint16_t kSmallRedirections = 1;

bool Kind3(std::uint8_t kind) { return kind == memory_kind::kEpromRedirectionByte; }

short ReadStatusPage(std::int32_t session, std::uint8_t* stateBuffer, unsigned page,
                     std::array<std::uint8_t, 29>& out) {
  short r = VESK_FS_DAMAGED;
  // Only a damaged result is tried again, up to four calls in all; success or another failure ends
  // the loop at once.
  for (int call = 0; call < kStatusReadCalls && r == VESK_FS_DAMAGED; ++call) {
    std::uint8_t variable = static_cast<std::uint8_t>(page);
    r = fs::ReadPagePacket(session, stateBuffer, out.data(), fs::kCacheStatusPage, variable);
  }
  if (r < 0) return r;
  // A positive result is the packet's length, so a packet that is not exactly one status page long
  // counts as damaged.
  return r == static_cast<short>(kStatusPageSize) ? VESK_OK : VESK_FS_DAMAGED;
}

// Kind 3 status memory as far as a pass reads it: status pages 0 to 63.
constexpr unsigned kStatusPages = 64;
using StatusImage = std::array<std::uint8_t, kStatusPages * kStatusPageSize>;

// A page of a stream costs its 8 bytes and CRC; a new access a reset, the selection
// and the command, which is more than one page but less than two: a gap of one page
// is read through, a longer one starts a new stream.
constexpr unsigned kGapReadThrough = 1;

// Reads the pages flagged in `needed` in as few streams as pay, one's complement,
// into `out` at their status addresses.
short ReadNeededPages(std::int32_t session, std::uint8_t* stateBuffer, const std::bitset<kStatusPages>& needed,
                      StatusImage& out) {
  unsigned page = 0;
  while (page < kStatusPages) {
    if (!needed[page]) {
      ++page;
      continue;
    }
    unsigned end = page + 1;  // one past the run
    // The limit moves with `end`, so a run keeps growing across single gaps. With pages 0, 2 and 5
    // needed, the first stream covers 0 to 2, since page 1 is read through; pages 3 and 4 are a
    // gap of two, so page 5 starts a second stream.
    for (unsigned next = end; next < kStatusPages && next <= end + kGapReadThrough; ++next) {
      if (needed[next]) end = next + 1;
    }
    std::uint8_t* at = out.data() + page * kStatusPageSize;
    const short r = fs::ReadStatusPages(session, stateBuffer, page, end - page, at);
    if (r < 0) return r;
    // Inverts the whole run, including pages read through a gap. Pages in no run keep what the
    // caller put there.
    for (unsigned i = 0; i < (end - page) * kStatusPageSize; ++i) at[i] = static_cast<std::uint8_t>(~at[i]);
    page = end;
  }
  return VESK_OK;
}

// True when data page `page` holds nothing: every byte unprogrammed.
short PageIsBlank(std::int32_t session, std::uint8_t* stateBuffer, unsigned page, bool& blank) {
  std::array<std::uint8_t, 40> image{};
  const short r = fs::ReadDataPageRetrying(session, stateBuffer, static_cast<short>(page), image.data());
  // An empty read becomes a failure, so `blank` is set only from an image that was really read.
  if (r <= 0) return r == VESK_BUS_DEVICE_FAILED || r == 0 ? VESK_FS_DAMAGED : r;
  blank = fs::IsBlankImage(image.data());
  return VESK_OK;
}

// Sets apart the redirection values that name a blank page (see device_view.h).
short SortRedirections(std::int32_t session, std::uint8_t* stateBuffer, DeviceView& view) {
  for (unsigned p = 0; p < view.pages; ++p) {
    const unsigned r = view.redirection[p];
    // Zero means no redirection. A value past the last page names nothing that could be read, so
    // it stays in `redirection` unsorted.
    if (r == 0 || r >= view.pages) continue;
    if (r == p) {  // names the page itself: nothing to reserve
      view.unfinished[p] = static_cast<std::uint8_t>(r);
      view.redirection[p] = 0;
      continue;
    }
    bool blank = false;
    const short read = PageIsBlank(session, stateBuffer, r, blank);
    if (read < 0) return read;
    if (!blank) continue;
    // The value moves from one array to the other; DeviceValue depends on this, as it looks at
    // `unfinished` only when `redirection` is 0.
    view.unfinished[p] = static_cast<std::uint8_t>(r);
    view.redirection[p] = 0;
    view.reserved[r] = true;
  }
  return VESK_OK;
}

// Page 10, for example, is bit 2 of byte 1.
void BitsAt(const std::uint8_t* bytes, unsigned pages, std::array<bool, 256>& out) {
  for (unsigned p = 0; p < pages; ++p) out[p] = (bytes[p / 8] >> (p % 8) & 1u) != 0;
}

}  // namespace

std::uint16_t InUseAddress(std::uint8_t kind, unsigned page) {
  // On kind 3, page 10 gives status byte 64 + 1 = 65, and InUseBit gives 0x04. The other kinds
  // keep the bits of all their pages in byte 0.
  return Kind3(kind) ? static_cast<std::uint16_t>(kKind3Bitmap + page / 8) : 0;
}

std::uint8_t InUseBit(std::uint8_t kind, unsigned page) {
  // For kinds 2 and 4 the page must be below 4: page 3 gives 0x80, and a higher one would shift
  // the bit out of the byte.
  return static_cast<std::uint8_t>(Kind3(kind) ? 1u << (page % 8) : 1u << (kSmallInUseShift + page));
}

std::uint16_t RedirectionAddress(std::uint8_t kind, unsigned page) { return RedirectionStatusAddress(kind, page); }

short ReadDeviceView(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, DeviceView& view,
                     const std::uint8_t* knownRedirections) {
  view = DeviceView{};
  view.pages = spec.pageCount();
  view.kind = spec.memoryKind();
  if (!Kind3(view.kind)) {
    // The flags byte has room for four pages only, four protection bits and four in-use bits.
    if (view.pages > kSmallPages) return VESK_FS_NOT_ALLOWED;
    std::array<std::uint8_t, 29> page{};
    const short r = ReadStatusPage(session, stateBuffer, 0, page);
    if (r < 0) return r;
    const std::uint8_t flags = static_cast<std::uint8_t>(~page[0]);
    for (unsigned p = 0; p < view.pages; ++p) {
      view.isProtected[p] = (flags >> p & 1u) != 0;
      view.inUse[p] = (flags >> (kSmallInUseShift + p) & 1u) != 0;
      view.redirection[p] = static_cast<std::uint8_t>(~page[kSmallRedirections + p]);
    }
    return SortRedirections(session, stateBuffer, view);
  }
  // Both divisions round up. A device of 256 pages has 32 bitmap bytes, hence 4 status pages, and
  // 32 pages of redirection bytes, which end exactly at status page 63.
  const unsigned s = (spec.bitmapBytes() + kStatusPageSize - 1) / kStatusPageSize;
  const unsigned redirectionPages = (view.pages + kStatusPageSize - 1) / kStatusPageSize;
  const unsigned bitmapPage = spec.bitmapStartPage();
  // The bitmap's place comes from the device's spec, so it is checked before it indexes `needed`
  // and `status`.
  if (bitmapPage + s > kStatusPages) return VESK_FS_DAMAGED;
  std::bitset<kStatusPages> needed;
  for (unsigned i = 0; i < s; ++i) {
    needed.set(kProtectionPage + i);
    needed.set(kRedirectionProtectionPage + i);
    needed.set(bitmapPage + i);
  }
  const bool mapped = knownRedirections != nullptr;
  if (mapped) {
    // Known bytes may include unfinished values, so they still go through SortRedirections below,
    // just like bytes read from the device.
    std::copy(knownRedirections, knownRedirections + view.pages, view.redirection.begin());
  } else {
    for (unsigned i = 0; i < redirectionPages; ++i) needed.set(kRedirectionBytesPage + i);
  }
  StatusImage status{};
  const short r = ReadNeededPages(session, stateBuffer, needed, status);
  if (r < 0) return r;
  const auto at = [&status](unsigned page) { return status.data() + page * kStatusPageSize; };
  BitsAt(at(kProtectionPage), view.pages, view.isProtected);
  BitsAt(at(kRedirectionProtectionPage), view.pages, view.redirectionProtected);
  BitsAt(at(bitmapPage), view.pages, view.inUse);
  if (!mapped) {
    // The redirection pages are consecutive in `status`, so `p` can run on past the first of them.
    for (unsigned p = 0; p < view.pages; ++p) view.redirection[p] = at(kRedirectionBytesPage)[p];
  }
  return SortRedirections(session, stateBuffer, view);
}

const std::uint8_t* KnownRedirections(std::int32_t session, const RomNumber& rom, const DeviceSpec& spec,
                                      std::array<std::uint8_t, 256>& out) {
  // The result points into `out`, which must therefore outlive its use in ReadDeviceView.
  return CopyRedirectionMap(session, rom, spec.pageCount(), out.data()) ? out.data() : nullptr;
}

void MapRedirections(std::int32_t session, const RomNumber& rom, const DeviceView& view) {
  std::array<std::uint8_t, 256> targets{};
  // Takes DeviceValue rather than `redirection`, which is 0 for an unfinished value; otherwise a
  // later view built from the map would miss that value and not reserve the page it names.
  for (unsigned p = 0; p < view.pages; ++p) targets[p] = view.DeviceValue(p);
  StoreRedirectionMap(session, rom, targets.data(), view.pages);
}

}  // namespace vesk::job
