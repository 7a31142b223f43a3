#include "fs/core/bitmap.h"

#include <algorithm>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/directory_format.h"
#include "fs/core/packet_io.h"
#include "fs/core/page_cache.h"
#include "fs/pending/job_hooks.h"

namespace vesk::fs {

namespace {

using namespace device_layout;

constexpr int kStatusReadCalls = 4;
constexpr unsigned kSecondPacketStart = kPayload;  // bitmap bytes of the first packet

bool TwoPacketBitmapFile(const DeviceSpec& spec) { return spec.highestDataPage() > kOnePacketBitmapLimit; }

bool PageOnDevice(const DeviceSpec& spec, std::uint8_t page) { return page != 0 && page <= spec.highestDataPage(); }

// Bitmap bytes the local form holds, and the page beyond it that counts as in use
// on a device with highest data page 32.
void ReadLocal(const DeviceSpec& spec, const std::uint8_t* root, BitmapCopy& out) {
  out.fill(0);
  const unsigned held = std::min<unsigned>(spec.bitmapBytes(), kLocalBitmapBytes);
  std::memcpy(out.data(), root + kLocalBitmap, held);
  if (spec.pageCount() > 8 * kLocalBitmapBytes) out[kLocalBitmapBytes] |= 1;
}

short ReadStatusPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page, std::uint8_t* data) {
  short r = VESK_FS_DAMAGED;
  for (int call = 0; call < kStatusReadCalls && r == VESK_FS_DAMAGED; ++call) {
    std::uint8_t variable = page;
    r = ReadPagePacket(session, stateBuffer, data, kCacheStatusPage, variable);
  }
  if (r >= 0 && r != static_cast<short>(kStatusPageSize)) return VESK_FS_DAMAGED;
  return r;
}

// EPROM status memory holds the bitmap inverted (programming turns 1s into 0s).
short ReadEpromBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, BitmapCopy& out) {
  out.fill(0);
  if (JobBitmap(session, stateBuffer, out.data())) return VESK_OK;
  std::array<std::uint8_t, kMaxPacket> status{};
  if (spec.memoryKind() != memory_kind::kEpromRedirectionByte) {
    // Kinds 2 and 4: status byte 0, bits 4..7 for pages 0..3.
    const short r = ReadStatusPage(session, stateBuffer, 0, status.data());
    if (r < 0) return r;
    out[0] = static_cast<std::uint8_t>(~(status[0] >> 4) & 0x0F);
    return VESK_OK;
  }
  // Kind 3: the status pages that hold the bitmap, in one stream.
  const unsigned bytes = spec.bitmapBytes();
  std::array<std::uint8_t, kMaxBitmapBytes> held{};
  const unsigned pages = (bytes + kStatusPageSize - 1) / kStatusPageSize;
  const short r = ReadStatusPages(session, stateBuffer, spec.bitmapStartPage(), pages, held.data());
  if (r < 0) return r;
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~held[i]);
  return VESK_OK;
}

// Reads the packet of `page` when the packet read just before was of the page before
// it: the device's read stream goes on into this page without a reset and a new
// command (and where there is no stream to continue, the read starts its own).
short ReadFollowingPacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* data, std::uint8_t& page) {
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  port.setSequentialRead(1);
  const short length = ReadPacketRetrying(session, stateBuffer, data, page);
  port.setSequentialRead(0);
  return length;
}

// Reads the root's first packet, which says where the bitmap is; its length, or a
// failure. A bitmap place that does not fit the device is damage.
short ReadRoot(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t* root,
               bool& local) {
  std::uint8_t page = 0;
  const short length = ReadPacketRetrying(session, stateBuffer, root, page);
  if (length < 0) return length;
  if (!IsFirstDirectoryPacket(root, length)) return VESK_FS_DAMAGED;
  local = (root[kRootFlags] & kLocalBitmapFlag) != 0;
  if (local != KeepsLocalBitmap(spec)) return VESK_FS_DAMAGED;
  return length;
}

}  // namespace

bool KeepsLocalBitmap(const DeviceSpec& spec) {
  return spec.memoryKind() == memory_kind::kOnePageEeprom ||
         (IsRewritableKind(spec.memoryKind()) && spec.highestDataPage() <= kLocalBitmapLimit);
}

short ReadBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, BitmapCopy& out) {
  const std::uint8_t kind = spec.memoryKind();
  if (IsEpromKind(kind)) return ReadEpromBitmap(session, stateBuffer, spec, out);
  if (!IsRewritableKind(kind)) return VESK_FS_NOT_ALLOWED;

  std::array<std::uint8_t, kMaxPacket> root{};
  bool local = false;
  const short rootLength = ReadRoot(session, stateBuffer, spec, root.data(), local);
  if (rootLength < 0) return rootLength;
  if (local) {
    ReadLocal(spec, root.data(), out);
    // The root's page holds this bitmap: calling it free would hand it out.
    return PageInUse(out, 0) ? VESK_OK : VESK_FS_DAMAGED;
  }

  out.fill(0);
  const unsigned bytes = spec.bitmapBytes();
  const bool twoPackets = TwoPacketBitmapFile(spec);
  std::array<std::uint8_t, kMaxPacket> packet{};
  // The bitmap file starts at page 1 on every family we know, and format places its
  // second packet right behind: page 0 and the bitmap read as one stream.
  std::uint8_t page = root[kBitmapFilePage];
  if (!PageOnDevice(spec, page)) return VESK_FS_DAMAGED;
  short length = ReadFollowingPacket(session, stateBuffer, packet.data(), page);
  if (length < 0) return length;
  const unsigned firstBytes = twoPackets ? kPayload : bytes;
  if (static_cast<unsigned>(length) != firstBytes + 1) return VESK_FS_DAMAGED;
  const std::uint8_t next = packet[firstBytes];
  if (twoPackets != (next != 0)) return VESK_FS_DAMAGED;
  std::memcpy(out.data(), packet.data(), firstBytes);
  // The pages that hold the root and the bitmap itself are in use, or the next file
  // would be laid over them.
  if (!PageInUse(out, 0) || !PageInUse(out, root[kBitmapFilePage])) return VESK_FS_DAMAGED;
  if (!twoPackets) return VESK_OK;

  page = next;
  if (!PageOnDevice(spec, page)) return VESK_FS_DAMAGED;
  length = ReadFollowingPacket(session, stateBuffer, packet.data(), page);
  if (length < 0) return length;
  const unsigned secondBytes = bytes - kSecondPacketStart;
  if (static_cast<unsigned>(length) != secondBytes + 1 || packet[secondBytes] != 0) return VESK_FS_DAMAGED;
  std::memcpy(out.data() + kSecondPacketStart, packet.data(), secondBytes);
  return PageInUse(out, next) ? VESK_OK : VESK_FS_DAMAGED;
}

void PutLocalBitmap(const DeviceSpec& spec, const BitmapCopy& bitmap, std::uint8_t* rootPacket) {
  std::memset(rootPacket + kLocalBitmap, 0, kLocalBitmapBytes);
  const unsigned held = std::min<unsigned>(spec.bitmapBytes(), kLocalBitmapBytes);
  std::memcpy(rootPacket + kLocalBitmap, bitmap.data(), held);
}

short WriteBitmap(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, const BitmapCopy& bitmap) {
  const std::uint8_t kind = spec.memoryKind();
  if (!IsRewritableKind(kind)) {
    return JobTakesBitmap(session, stateBuffer, bitmap.data()) ? VESK_OK : VESK_FS_NO_JOB;
  }
  std::array<std::uint8_t, kMaxPacket> root{};
  bool local = false;
  const short rootLength = ReadRoot(session, stateBuffer, spec, root.data(), local);
  if (rootLength < 0) return rootLength;
  if (local) {
    PutLocalBitmap(spec, bitmap, root.data());
    return WritePacketRetrying(session, stateBuffer, root.data(), 0, static_cast<std::uint8_t>(rootLength));
  }

  const unsigned bytes = spec.bitmapBytes();
  std::array<std::uint8_t, kMaxPacket> packet{};
  std::uint8_t first = root[kBitmapFilePage];
  if (!PageOnDevice(spec, first)) return VESK_FS_DAMAGED;
  if (!TwoPacketBitmapFile(spec)) {
    std::memcpy(packet.data(), bitmap.data(), bytes);
    packet[bytes] = 0;
    return WritePacketRetrying(session, stateBuffer, packet.data(), first, static_cast<std::uint8_t>(bytes + 1));
  }
  const short length = ReadPacketRetrying(session, stateBuffer, packet.data(), first);
  if (length < 0) return length;
  const std::uint8_t second = packet[kPayload];
  if (length != kMaxPacket || !PageOnDevice(spec, second)) return VESK_FS_DAMAGED;
  if (std::memcmp(packet.data(), bitmap.data(), kPayload) != 0) {
    std::memcpy(packet.data(), bitmap.data(), kPayload);
    const short r = WritePacketRetrying(session, stateBuffer, packet.data(), first, kMaxPacket);
    if (r < 0) return r;
  }
  // The second packet covers the top pages, which most writes leave alone: it is
  // written only when it would change (the read is served by the cache that the
  // operation's bitmap read filled).
  const unsigned secondBytes = bytes - kSecondPacketStart;
  std::array<std::uint8_t, kMaxPacket> held{};
  std::uint8_t heldPage = second;
  const short heldLength = ReadPacketRetrying(session, stateBuffer, held.data(), heldPage);
  std::memcpy(packet.data(), bitmap.data() + kSecondPacketStart, secondBytes);
  packet[secondBytes] = 0;
  if (heldLength == static_cast<short>(secondBytes + 1) && std::memcmp(held.data(), packet.data(), secondBytes + 1) == 0) {
    return VESK_OK;
  }
  return WritePacketRetrying(session, stateBuffer, packet.data(), second, static_cast<std::uint8_t>(secondBytes + 1));
}

short FreeBytes(const DeviceSpec& spec, const BitmapCopy& bitmap) {
  unsigned free = 0;
  for (unsigned page = 0; page < spec.pageCount(); ++page) {
    if (!PageInUse(bitmap, page)) ++free;
  }
  return static_cast<short>(free * kPayload);
}

short MarkPage(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t page, bool used,
               BitmapCopy& bitmap) {
  if (page > spec.highestDataPage()) return 0;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (page % 8));
  if (used) {
    bitmap[page / 8] |= bit;
  } else if (!IsEpromKind(spec.memoryKind()) || JobReleasesPage(session, stateBuffer, page)) {
    bitmap[page / 8] &= static_cast<std::uint8_t>(~bit);
  }
  return VESK_OK;
}

void FindFreePages(const BitmapCopy& bitmap, std::uint8_t& first, std::uint8_t& second, std::uint8_t highestDataPage) {
  int found = 0;
  for (unsigned page = 0; page <= highestDataPage && found < 2; ++page) {
    if (PageInUse(bitmap, page)) continue;
    (found == 0 ? first : second) = static_cast<std::uint8_t>(page);
    ++found;
  }
}

}  // namespace vesk::fs
