// LkFormat makes an empty file system on the port's current device: a new root at
// page 0 and a fresh bitmap. Devices that keep the bitmap in the root take one write;
// larger ones get an empty root first (so that a half-made format is never taken
// for a file system), then the bitmap file, then the root. Old file pages keep their
// bytes and are simply free again.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "family/memory_kind.h"
#include "fs/core/bitmap.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr std::uint8_t kRootPacket = 8;

// Rewritable kinds that can hold a bitmap file; larger devices of the other
// rewritable kinds (5, 7, 8) are refused: no family of them has more than 16 pages.
bool CanHoldBitmapFile(std::uint8_t kind) {
  return kind == memory_kind::kScratchpadNvram || kind == memory_kind::kNvramExtraBytes ||
         kind == memory_kind::kNvramErasedScratchpad;
}

short FormatSmall(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec) {
  std::array<std::uint8_t, kMaxPacket> root{kControlMark0, kControlMark1, kLocalBitmapFlag};
  BitmapCopy bitmap{};
  bitmap[0] = 1;  // page 0: the root
  PutLocalBitmap(spec, bitmap, root.data());
  return WritePacketRetrying(session, stateBuffer, root.data(), 0, kRootPacket);
}

short FormatLarge(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec) {
  const std::uint8_t b = spec.bitmapStartPage();
  const bool twoPackets = spec.highestDataPage() > kOnePacketBitmapLimit;
  if (b == 0 || b + (twoPackets ? 1u : 0u) > spec.highestDataPage()) return VESK_FS_NOT_ALLOWED;
  BitmapCopy bitmap{};
  bitmap[0] = 1;
  bitmap[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
  if (twoPackets) bitmap[(b + 1u) / 8] |= static_cast<std::uint8_t>(1u << ((b + 1u) % 8));

  std::array<std::uint8_t, kMaxPacket> packet{};
  short r = WritePacketRetrying(session, stateBuffer, packet.data(), 0, 0);
  if (r != VESK_OK) return r;
  const unsigned bytes = spec.bitmapBytes();
  if (twoPackets) {
    std::memcpy(packet.data(), bitmap.data(), kPayload);
    packet[kPayload] = static_cast<std::uint8_t>(b + 1);
    r = WritePacketRetrying(session, stateBuffer, packet.data(), b, kMaxPacket);
    if (r != VESK_OK) return r;
    const unsigned rest = bytes - kPayload;
    std::memcpy(packet.data(), bitmap.data() + kPayload, rest);
    packet[rest] = 0;
    r = WritePacketRetrying(session, stateBuffer, packet.data(), static_cast<std::uint8_t>(b + 1),
                            static_cast<std::uint8_t>(rest + 1));
  } else {
    std::memcpy(packet.data(), bitmap.data(), bytes);
    packet[bytes] = 0;
    r = WritePacketRetrying(session, stateBuffer, packet.data(), b, static_cast<std::uint8_t>(bytes + 1));
  }
  if (r != VESK_OK) return r;
  const std::array<std::uint8_t, kRootPacket> root{kControlMark0, kControlMark1, 0, 0, 0, b,
                                                   static_cast<std::uint8_t>(twoPackets ? 2 : 1), 0};
  return WritePacketRetrying(session, stateBuffer, root.data(), 0, kRootPacket);
}

// An EPROM device inside its program job: the old root gives way to an empty packet,
// every page whose content is still only pending in the job is freed (pages already
// programmed stay in use for good), and the new root is written last. Relocations
// that a failed pass left in the job are honoured, not dropped: their targets stay
// taken (the release refuses them) and the root written to a relocated page 0 goes to
// its target, so the next pass completes the move it began, half-programmed
// redirection bytes included. The root's
// control entry names the first status page of the bitmap and how many status pages
// hold it.
short FormatEprom(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec) {
  const std::array<std::uint8_t, kMaxPacket> empty{};
  short r = WritePacketRetrying(session, stateBuffer, empty.data(), 0, 0);
  if (r != VESK_OK) return r;
  BitmapCopy bitmap{};
  r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  for (unsigned page = 0; page <= spec.highestDataPage(); ++page) {
    MarkPage(session, stateBuffer, spec, static_cast<std::uint8_t>(page), false, bitmap);
  }
  MarkPage(session, stateBuffer, spec, 0, true, bitmap);
  r = WriteBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  const unsigned statusPages = (spec.bitmapBytes() + kStatusPageSize - 1) / kStatusPageSize;
  const std::array<std::uint8_t, kRootPacket> root{
      kControlMark0, kControlMark1, 0, 0, 0, spec.bitmapStartPage(), static_cast<std::uint8_t>(statusPages), 0};
  return WritePacketRetrying(session, stateBuffer, root.data(), 0, kRootPacket);
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkFormat(int session, unsigned char* stateBuffer) {
  using namespace vesk::fs;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  checked.port.setDirectoryDepth(0);
  const vesk::DeviceSpec& spec = checked.spec;
  if (KeepsLocalBitmap(spec)) return FormatSmall(session, stateBuffer, spec);
  if (vesk::IsRewritableKind(spec.memoryKind())) {
    return CanHoldBitmapFile(spec.memoryKind()) ? FormatLarge(session, stateBuffer, spec) : VESK_FS_NOT_ALLOWED;
  }
  // The device check let an EPROM device through only with a program job open for it.
  return FormatEprom(session, stateBuffer, spec);
}
