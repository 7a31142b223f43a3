#include "bus/page_write.h"

#include <cstddef>
#include <vector>

#include "bus/crc.h"
#include "bus/memory_selection.h"
#include "bus/page_read.h"
#include "bus/speed.h"
#include "family/memory_kind.h"
#include "family/memory_protocol.h"
#include "platform/platform.h"

namespace vesk {

namespace {

using namespace memory_kind;


using memory_protocol::kPageBytes;
constexpr std::uint8_t kWriteScratchpadCommand = 0x0F;
constexpr std::uint8_t kReadScratchpadCommand = 0xAA;
constexpr std::uint8_t kReadMemoryCommand = 0xF0;
constexpr std::uint8_t kEraseScratchpadCommand = 0xC3;
constexpr std::uint8_t kCopyScratchpadCommand = 0x55;
constexpr std::uint8_t kCopyExtraBytesCommand = 0x5A;  // kind 6
constexpr std::uint8_t kOnePageCopyAuthorisation = 0xA5;
constexpr std::uint8_t kWholePageEndingOffset = 0x1F;
constexpr std::size_t kEraseSlotsNormal = 4;
constexpr std::size_t kEraseSlotsOverdrive = 8;
constexpr std::size_t kCopyCompletionSlots = 4;  // kinds 8 and 10
constexpr std::uint32_t kEepromCopyMilliseconds = 5;
constexpr std::uint32_t kOnePageCopyMilliseconds = 15;
constexpr std::uint8_t kLongPacket = 255;

// Kinds whose scratchpad holds a whole page, answered with a CRC-16.
bool WritesWholePages(std::uint8_t kind) {
  return kind == kEepromWholePages || kind == kReadable256Pages || kind == kNvramErasedScratchpad;
}

// The high nibble of a completion byte: 0xA or 0x5 is the device's "done" pattern.
bool CompletionPattern(std::uint8_t byte) {
  const std::uint8_t nibble = byte >> 4;
  return nibble == 0xA || nibble == 0x5;
}

// Holds line level 1 while the device copies.
void HoldLevel(std::int32_t session, std::uint32_t milliseconds) {
  LkVantorLevel(session, 0, 1, 0);
  platform::SleepMilliseconds(milliseconds);
  LkVantorLevel(session, 0, 0, 0);
}

// Keeps the port's running CRC-16 (which carries the packet's CRC) across the
// scratchpad checks.
class SavedRunningCrc16 {
 public:
  explicit SavedRunningCrc16(PortStateBlock port) : port_(port), saved_(port.runningCrc16()) {}
  ~SavedRunningCrc16() { port_.setRunningCrc16(saved_); }
  SavedRunningCrc16(const SavedRunningCrc16&) = delete;
  SavedRunningCrc16& operator=(const SavedRunningCrc16&) = delete;

 private:
  PortStateBlock port_;
  std::uint16_t saved_;
};

// The device the scratchpad routines work on: a rewritable kind and its ROM number.
short ScratchpadDevice(std::int32_t session, std::uint8_t* stateBuffer, DeviceSpec* memory, RomNumber* rom) {
  if (ReadDeviceMemory(session, stateBuffer, memory) != VESK_OK) return VESK_BUS_NOT_ALLOWED;
  if (!ReadCurrentRom(session, stateBuffer, rom)) return VESK_BUS_NOT_ALLOWED;
  if (!IsRewritableKind(memory->memoryKind())) return VESK_BUS_NOT_ALLOWED;
  return VESK_OK;
}

// Kind 10 erases its scratchpad before each write.
short EraseScratchpad(std::int32_t session, MemoryExchange* block, const RomNumber& rom) {
  if (block->Select(Selection::ByAccess, rom, true) != VESK_OK) return VESK_BUS_DEVICE_FAILED;
  block->Append(kEraseScratchpadCommand);
  block->Append(kReadSlot, PortAtOverdrive(session) ? kEraseSlotsOverdrive : kEraseSlotsNormal);
  const short sent = static_cast<short>(block->Size());
  if (block->Exchange() != sent) return VESK_BUS_DEVICE_FAILED;
  if (!CompletionPattern(block->At(block->Size() - 1))) return VESK_BUS_DEVICE_FAILED;
  return VESK_OK;
}

}  // namespace

short WriteScratchpad(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* image,
                      std::uint8_t page, std::uint8_t n) {
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port || image == nullptr) return VESK_NO_SESSION;
  const SavedRunningCrc16 packetCrc(port);
  DeviceSpec memory;
  RomNumber rom;
  if (const short r = ScratchpadDevice(session, stateBuffer, &memory, &rom); r != VESK_OK) return r;
  if (n == 0 || n > kPageBytes) return VESK_BUS_DEVICE_FAILED;
  const std::uint8_t kind = memory.memoryKind();
  const memory_protocol::Address address = AddressOf(memory_protocol::AddressForm::DataPage, page);

  MemoryExchange block(session, stateBuffer, port);
  if (kind == kNvramErasedScratchpad) {
    if (const short r = EraseScratchpad(session, &block, rom); r != VESK_OK) return r;
  }
  if (const short r = block.Select(Selection::ByRule, rom, memory.overdriveCapable()); r != VESK_OK) return r;
  block.Append(kWriteScratchpadCommand);
  block.Append(address.low);
  if (kind != kOnePageEeprom) block.Append(address.high);
  block.Append(image, n);

  const bool wholePage = WritesWholePages(kind);
  if (wholePage) {
    block.Append(kReadSlot, kPageBytes - n);
    port.setRunningCrc16(0);
    FeedRunningCrc16(session, stateBuffer, block.Bytes(0), block.Size());
    block.Append(kReadSlot, 2);
  }
  if (const short r = block.Exchange(); r < 0) return r;

  if (wholePage) {
    const std::uint16_t crc = FeedRunningCrc16(session, stateBuffer, block.Bytes(block.Size() - 2), 2);
    if (crc != crc::kCrc16Residue || block.At(0) != kWriteScratchpadCommand || block.At(1) != address.low ||
        block.At(2) != address.high) {
      return VESK_BUS_CHECK_FAILED;
    }
    return VESK_OK;
  }

  // Read the scratchpad back: its address, ending offset and data must be the image.
  if (const short r = block.Select(Selection::ByRom, rom, memory.overdriveCapable()); r != VESK_OK) return r;
  block.Append(kReadScratchpadCommand);
  if (kind == kOnePageEeprom) {
    block.Append(address.low);
  } else {
    block.Append(kReadSlot, 3);
  }
  const std::size_t data = block.Size();
  block.Append(kReadSlot, n);
  if (const short r = block.Exchange(); r < 0) return r;
  bool same = block.At(1) == address.low;
  if (kind != kOnePageEeprom) same = same && block.At(2) == address.high && block.At(3) == n - 1;
  for (std::size_t i = 0; same && i < n; ++i) same = block.At(data + i) == image[i];
  return same ? VESK_OK : VESK_BUS_DEVICE_FAILED;
}

namespace {

// Kind 5 copies its one page in three commands: the scratchpad is read (so that
// the page can be compared afterwards), the copy is authorised with 0xA5 and
// completes while the line level is held, and the page is read back and must
// equal the scratchpad. VESK_OK; -7 an echo wrong or the page differs; -4 the
// authorisation not echoed; an exchange's failure.
short CopyOnePageScratchpad(std::int32_t session, MemoryExchange& block, const RomNumber& rom,
                            bool overdriveCapable, const memory_protocol::Address& address) {
  std::uint8_t scratchpad[kPageBytes];
  block.Select(Selection::ByRom, rom, overdriveCapable);
  block.Append(kReadScratchpadCommand);
  block.Append(address.low);
  block.Append(kReadSlot, kPageBytes);
  if (const short r = block.Exchange(); r < 0) return r;
  if (block.At(1) != address.low) return VESK_BUS_CHECK_FAILED;
  for (std::size_t i = 0; i < kPageBytes; ++i) scratchpad[i] = block.At(2 + i);

  block.Select(Selection::ByRom, rom, overdriveCapable);
  block.Append(kCopyScratchpadCommand);
  block.Append(kOnePageCopyAuthorisation);
  if (const short r = block.Exchange(); r < 0) return r;
  if (block.At(1) != kOnePageCopyAuthorisation) return VESK_BUS_DEVICE_FAILED;
  HoldLevel(session, kOnePageCopyMilliseconds);

  block.Select(Selection::ByRom, rom, overdriveCapable);
  block.Append(kReadMemoryCommand);
  block.Append(address.low);
  block.Append(kReadSlot, kPageBytes);
  if (block.Exchange() < 0) return VESK_BUS_CHECK_FAILED;
  for (std::size_t i = 0; i < kPageBytes; ++i) {
    if (block.At(2 + i) != scratchpad[i]) return VESK_BUS_CHECK_FAILED;
  }
  return VESK_OK;
}

}  // namespace

short CopyScratchpad(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page, std::uint8_t n) {
  const PortStateBlock port = GetPortBlock(session, stateBuffer);
  if (!port) return VESK_NO_SESSION;
  DeviceSpec memory;
  RomNumber rom;
  if (const short r = ScratchpadDevice(session, stateBuffer, &memory, &rom); r != VESK_OK) return r;
  const std::uint8_t kind = memory.memoryKind();
  const memory_protocol::Address address = AddressOf(memory_protocol::AddressForm::DataPage, page);
  MemoryExchange block(session, stateBuffer, port);
  if (kind == kOnePageEeprom) return CopyOnePageScratchpad(session, block, rom, memory.overdriveCapable(), address);

  const std::uint8_t endingOffset = WritesWholePages(kind) ? kWholePageEndingOffset : static_cast<std::uint8_t>(n - 1);
  block.Select(Selection::ByRom, rom, memory.overdriveCapable());
  block.Append(kind == kNvramExtraBytes ? kCopyExtraBytesCommand : kCopyScratchpadCommand);
  block.Append(address.low);
  block.Append(address.high);
  block.Append(endingOffset);
  if (kind == kScratchpadNvram || kind == kNvramExtraBytes) block.Append(kReadSlot);
  if (kind == kReadable256Pages || kind == kNvramErasedScratchpad) block.Append(kReadSlot, kCopyCompletionSlots);
  if (const short r = block.Exchange(); r < 0) return r;
  std::uint8_t completion = block.At(block.Size() - 1);
  if (kind == kEepromWholePages) {
    HoldLevel(session, kEepromCopyMilliseconds);
    const short byte = LkTouchByte(session, kReadSlot);
    if (byte < 0) return byte;
    completion = static_cast<std::uint8_t>(byte & 0xFF);
  }
  if (block.At(1) != address.low || block.At(2) != address.high || block.At(3) != endingOffset) {
    return VESK_BUS_DEVICE_FAILED;
  }
  const bool done = kind == kScratchpadNvram ? (completion >> 4) == 0 : CompletionPattern(completion);
  return done ? VESK_OK : VESK_BUS_CHECK_FAILED;
}

namespace generic {

short VESK_API WritePacket(int session, unsigned char* stateBuffer, short page, unsigned char* data,
                           short length) {
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != VESK_OK) return r;
  if (length > 0 && data == nullptr) return VESK_NO_SESSION;
  DeviceSpec memory;
  if (CheckDeviceMemory(session, stateBuffer, CheckMode::Write, &memory) != VESK_OK) return VESK_BUS_NOT_ALLOWED;
  // An EPROM device passes the check while a program job is open for it; its
  // packets go into the job, never through a scratchpad.
  if (!IsRewritableKind(memory.memoryKind())) return VESK_BUS_NOT_ALLOWED;
  // Only a device that may be written is measured against the packet.
  if (length < 0 || length > kMaxPacketLength || page < 0) return VESK_BUS_BEYOND_MEMORY;
  const int overhead = length < kLongPacket ? 3 : 4;
  const int pages = ((length + overhead - 1) >> 5) + 1;
  if (page + pages - 1 > memory.highestDataPage()) return VESK_BUS_BEYOND_MEMORY;

  // The packet as it lies in memory: length byte or bytes, data, CRC-16 started
  // from the first page number, in one's complement, low byte first.
  std::vector<std::uint8_t> packet;
  packet.reserve(static_cast<std::size_t>(length) + 4);
  if (length < kLongPacket) {
    packet.push_back(static_cast<std::uint8_t>(length));
  } else {
    packet.push_back(kLongPacket);
    packet.push_back(static_cast<std::uint8_t>(length - kLongPacket));
  }
  packet.insert(packet.end(), data, data + length);
  port.setRunningCrc16(static_cast<std::uint16_t>(page));
  const std::uint16_t crc =
      static_cast<std::uint16_t>(~FeedRunningCrc16(session, stateBuffer, packet.data(), packet.size()));
  packet.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  packet.push_back(static_cast<std::uint8_t>(crc >> 8));

  for (std::size_t offset = 0, current = static_cast<std::size_t>(page); offset < packet.size();
       offset += kPageBytes, ++current) {
    const std::size_t left = packet.size() - offset;
    const auto n = static_cast<std::uint8_t>(left < kPageBytes ? left : kPageBytes);
    const auto target = static_cast<std::uint8_t>(current);
    if (const short r = WriteScratchpad(session, stateBuffer, packet.data() + offset, target, n); r != VESK_OK) return r;
    if (const short r = CopyScratchpad(session, stateBuffer, target, n); r != VESK_OK) return r;
  }
  return length;
}

}  // namespace generic
}  // namespace vesk
