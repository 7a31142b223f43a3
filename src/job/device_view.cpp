#include "job/device_view.h"

#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/fs_layout.h"
#include "fs/packet_io.h"
#include "fs/page_cache.h"
#include "fs/page_image.h"

namespace vesk::job {
namespace {

using fs::device_layout::kStatusPageSize;
constexpr int kStatusReadCalls = 4;
// Kind 3 status memory.
constexpr unsigned kProtectionPage = 0;
constexpr unsigned kRedirectionProtectionPage = 4;
constexpr unsigned kRedirectionBytesPage = 32;
constexpr std::uint16_t kKind3Bitmap = 64;
constexpr std::uint16_t kKind3Redirections = 256;
// Kinds 2 and 4: status byte 0 and the redirection bytes after it.
constexpr unsigned kSmallInUseShift = 4;
constexpr unsigned kSmallPages = 4;
constexpr std::uint16_t kSmallRedirections = 1;

bool Kind3(std::uint8_t kind) { return kind == memory_kind::kEpromRedirectionByte; }

short ReadStatusPage(std::int32_t session, std::uint8_t* stateBuffer, unsigned page,
                     std::array<std::uint8_t, 29>& out) {
  short r = VESK_FS_DAMAGED;
  for (int call = 0; call < kStatusReadCalls && r == VESK_FS_DAMAGED; ++call) {
    std::uint8_t variable = static_cast<std::uint8_t>(page);
    r = fs::ReadPagePacket(session, stateBuffer, out.data(), fs::kCacheStatusPage, variable);
  }
  if (r < 0) return r;
  return r == static_cast<short>(kStatusPageSize) ? VESK_OK : VESK_FS_DAMAGED;
}

// Reads `count` status bytes from status page `first` on, one's complement.
short ReadInverted(std::int32_t session, std::uint8_t* stateBuffer, unsigned first, unsigned count,
                   std::array<std::uint8_t, 256>& out) {
  std::array<std::uint8_t, 29> page{};
  for (unsigned at = 0; at < count; at += kStatusPageSize) {
    const short r = ReadStatusPage(session, stateBuffer, first + at / kStatusPageSize, page);
    if (r < 0) return r;
    for (unsigned i = 0; i < kStatusPageSize && at + i < count; ++i) {
      out[at + i] = static_cast<std::uint8_t>(~page[i]);
    }
  }
  return VESK_OK;
}

// True when data page `page` holds nothing: every byte unprogrammed.
short PageIsBlank(std::int32_t session, std::uint8_t* stateBuffer, unsigned page, bool& blank) {
  std::array<std::uint8_t, 40> image{};
  const short r = fs::ReadDataPageRetrying(session, stateBuffer, static_cast<short>(page), image.data());
  if (r <= 0) return r == VESK_BUS_DEVICE_FAILED || r == 0 ? VESK_FS_DAMAGED : r;
  blank = fs::IsBlankImage(image.data());
  return VESK_OK;
}

// Sets apart the redirection values that name a blank page (see device_view.h).
short SortRedirections(std::int32_t session, std::uint8_t* stateBuffer, DeviceView& view) {
  for (unsigned p = 0; p < view.pages; ++p) {
    const unsigned r = view.redirection[p];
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
    view.unfinished[p] = static_cast<std::uint8_t>(r);
    view.redirection[p] = 0;
    view.reserved[r] = true;
  }
  return VESK_OK;
}

void Bits(const std::array<std::uint8_t, 256>& bytes, unsigned pages, std::array<bool, 256>& out) {
  for (unsigned p = 0; p < pages; ++p) out[p] = (bytes[p / 8] >> (p % 8) & 1u) != 0;
}

}  // namespace

std::uint16_t InUseAddress(std::uint8_t kind, unsigned page) {
  return Kind3(kind) ? static_cast<std::uint16_t>(kKind3Bitmap + page / 8) : 0;
}

std::uint8_t InUseBit(std::uint8_t kind, unsigned page) {
  return static_cast<std::uint8_t>(Kind3(kind) ? 1u << (page % 8) : 1u << (kSmallInUseShift + page));
}

std::uint16_t RedirectionAddress(std::uint8_t kind, unsigned page) {
  return static_cast<std::uint16_t>((Kind3(kind) ? kKind3Redirections : kSmallRedirections) + page);
}

short ReadDeviceView(std::int32_t session, std::uint8_t* stateBuffer, const fs::DeviceSpec& spec, DeviceView& view) {
  view = DeviceView{};
  view.pages = spec.pageCount();
  view.kind = spec.memoryKind();
  std::array<std::uint8_t, 256> bytes{};
  if (!Kind3(view.kind)) {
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
  const unsigned b = spec.bitmapBytes();
  short r = ReadInverted(session, stateBuffer, kProtectionPage, b, bytes);
  if (r < 0) return r;
  Bits(bytes, view.pages, view.isProtected);
  r = ReadInverted(session, stateBuffer, kRedirectionProtectionPage, b, bytes);
  if (r < 0) return r;
  Bits(bytes, view.pages, view.redirectionProtected);
  r = ReadInverted(session, stateBuffer, spec.bitmapStartPage(), b, bytes);
  if (r < 0) return r;
  Bits(bytes, view.pages, view.inUse);
  r = ReadInverted(session, stateBuffer, kRedirectionBytesPage, view.pages, view.redirection);
  if (r < 0) return r;
  return SortRedirections(session, stateBuffer, view);
}

}  // namespace vesk::job
