#include "bus/page_read.h"

#include <cstddef>
#include <optional>

#include "bus/crc.h"
#include "bus/crc_exports.h"
#include "bus/memory_selection.h"
#include "bus/speed.h"
#include "family/memory_kind.h"

namespace vesk::generic {

namespace {

using namespace memory_kind;


constexpr short kDataMode = 0;
constexpr short kStatusMode = 1;
constexpr int kHighestKind8Page = 255;
constexpr std::uint8_t kNotRedirected = 0xFF;
constexpr std::size_t kPageBytes = 32;
constexpr std::uint8_t kLongPacket = 255;  // length byte: a second length byte follows

// Bytes clocked after the CRC of a kind-10 page, which the device sends before it
// releases the line.
constexpr std::size_t kKind10TrailNormal = 2;
constexpr std::size_t kKind10TrailOverdrive = 10;

bool IsEpromWithRedirectionByte(std::uint8_t kind) {
  return kind == kEpromRedirectionByte || kind == kEpromReadAsKind3;
}

// ---- LkExtendedReadPage ----------------------------------------------------------

// How a page's answer is framed and checked.
enum class PageFrame {
  Crc8Split,          // kind 2: command, address, CRC-8; data, CRC-8
  Crc16Redirection,   // kinds 3, 4 data: command, address, redirection byte, CRC-16; data, CRC-16
  Crc16Echoed,        // kinds 3, 4 status: command, address, data, CRC-16; the address must echo
  Crc16,              // kinds 6, 8, 9, 10: command, address, data, CRC-16
};

struct PageCommand {
  std::uint8_t command;
  TargetAddress address;
  PageFrame frame;
  std::size_t dataBytes;
};

// The command of a page read of the kind in the mode (0 data, 1 status); none for a
// combination the kind does not read (any other mode among them).
std::optional<PageCommand> PageCommandFor(std::uint8_t kind, short mode, unsigned page) {
  if (mode != kDataMode && mode != kStatusMode) return std::nullopt;
  const bool status = mode == kStatusMode;
  switch (kind) {
    case kEpromCrc8:
      if (status) return PageCommand{0xAA, StatusPageAddress(page), PageFrame::Crc8Split, 8};
      return PageCommand{0xC3, DataPageAddress(page), PageFrame::Crc8Split, 32};
    case kEpromRedirectionByte:
    case kEpromReadAsKind3:
      if (status) return PageCommand{0xAA, StatusPageAddress(page), PageFrame::Crc16Echoed, 8};
      return PageCommand{0xA5, DataPageAddress(page), PageFrame::Crc16Redirection, 32};
    case kNvramExtraBytes:
    case kNvramErasedScratchpad:
      if (status) return std::nullopt;
      return PageCommand{0xA5, DataPageAddress(page), PageFrame::Crc16, 40};
    case kReadable256Pages:
      if (status) return std::nullopt;
      return PageCommand{0xA5, DataPageAddress(page), PageFrame::Crc16, 32};
    case kEightBytePages:
      if (status) return std::nullopt;
      return PageCommand{0xAA, {static_cast<std::uint8_t>((page * 8) & 0xFF), 0}, PageFrame::Crc16, 8};
    default:
      return std::nullopt;
  }
}

int HighestPage(const DeviceMemory& memory, short mode) {
  if (memory.memoryKind == kReadable256Pages) return kHighestKind8Page;
  return mode == kStatusMode ? memory.highestStatusPage : memory.highestDataPage;
}

bool AddressEchoes(const MemoryExchange& block, const TargetAddress& address) {
  return block.At(1) == address.low && block.At(2) == address.high;
}

// The CRC-8 of a run of the block read back, from 0: 0 when the run ends with its
// own CRC byte.
bool Crc8Holds(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const MemoryExchange& block,
               std::size_t from, std::size_t count) {
  port.setRunningCrc8(0);
  return FeedRunningCrc8(session, stateBuffer, block.Bytes(from), count) == 0;
}

// The CRC-16 of a run of the block read back, from 0: the residue when the run
// ends with the one's complement of its CRC-16.
bool Crc16Holds(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const MemoryExchange& block,
                std::size_t from, std::size_t count) {
  port.setRunningCrc16(0);
  return FeedRunningCrc16(session, stateBuffer, block.Bytes(from), count) == crc::kCrc16Residue;
}

// ---- LkReadPacket ------------------------------------------------------------------

struct PacketCommand {
  std::uint8_t command;
  bool secondAddressByte;
  bool crc8Slot;  // kind 2: the device follows the address with its CRC-8
};

std::optional<PacketCommand> PacketCommandFor(std::uint8_t kind) {
  switch (kind) {
    case kScratchpadNvram:
    case kNvramExtraBytes:
    case kEepromWholePages:
    case kReadable256Pages:
    case kNvramErasedScratchpad:
      return PacketCommand{0xF0, true, false};
    case kEpromCrc8:
      return PacketCommand{0xF0, true, true};
    case kEpromRedirectionByte:
    case kEpromReadAsKind3:
      return PacketCommand{0xA5, true, false};
    case kOnePageEeprom:
      return PacketCommand{0xF0, false, false};
    default:
      return std::nullopt;
  }
}

// Kind 2 keeps its redirection bytes in status page 0, byte 1 + page. 1 when the
// page is not redirected; -10 (buffer byte 0 = the replacement page) when it is;
// else the failure.
short LookUpStatusRedirection(int session, unsigned char* stateBuffer, int page, unsigned char* buffer) {
  unsigned char status[40] = {};
  const short read = LkExtendedReadPage(session, stateBuffer, 0, status, kStatusMode);
  if (read < 0) return read;
  // An answer without the page's byte is a failed read, not an empty status page.
  if (read <= 1 + page) return VESK_BUS_DEVICE_FAILED;
  const std::uint8_t redirection = status[1 + page];
  if (redirection == kNotRedirected) return 1;
  buffer[0] = static_cast<unsigned char>(~redirection);
  return VESK_BUS_REDIRECTED;
}

// Position in a kind-3/4 page's 37 slots: redirection byte, its CRC-16, the data,
// their CRC-16.
constexpr std::size_t kRedirectionSlots = 3;
constexpr std::size_t kRedirectedPageSlots = kRedirectionSlots + kPageBytes + 2;

}  // namespace

short VESK_API ExtendedReadPage(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                                short mode) {
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != 1) return r;
  if (buffer == nullptr) return VESK_NO_SESSION;

  DeviceMemory memory;
  if (CheckDeviceMemory(session, stateBuffer, CheckMode::Read, &memory) != 1) return VESK_BUS_NOT_ALLOWED;
  RomNumber rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  // In this order: a kind without page reads, a page beyond the device (-4), then a
  // mode the kind does not read (-9).
  if (!PageCommandFor(memory.memoryKind, kDataMode, 0)) return VESK_BUS_NOT_ALLOWED;
  if (page < 0 || page > HighestPage(memory, mode)) return VESK_BUS_DEVICE_FAILED;
  const std::optional<PageCommand> command = PageCommandFor(memory.memoryKind, mode, static_cast<unsigned>(page));
  if (!command) return VESK_BUS_NOT_ALLOWED;

  MemoryExchange block(session, stateBuffer, port);
  if (const short r = block.Select(Selection::ByRule, rom, memory.overdriveCapable); r != 1) return r;
  block.Append(command->command);
  block.Append(command->address.low);
  block.Append(command->address.high);
  const std::size_t header = block.Size();
  switch (command->frame) {
    case PageFrame::Crc8Split: block.Append(kReadSlot, 1); break;
    case PageFrame::Crc16Redirection: block.Append(kReadSlot, 3); break;
    default: break;
  }
  const std::size_t data = block.Size();
  const std::size_t crcBytes = command->frame == PageFrame::Crc8Split ? 1 : 2;
  block.Append(kReadSlot, command->dataBytes + crcBytes);
  if (memory.memoryKind == kNvramErasedScratchpad) {
    // The speed is read after the selection, which may have switched to overdrive.
    block.Append(kReadSlot, PortAtOverdrive(session) ? kKind10TrailOverdrive : kKind10TrailNormal);
  }

  const short exchanged = block.Exchange();
  if (exchanged < 0) return exchanged;

  const std::size_t dataAndCrc = command->dataBytes + crcBytes;
  bool good = false;
  switch (command->frame) {
    case PageFrame::Crc8Split:
      good = Crc8Holds(session, stateBuffer, port, block, 0, data) && AddressEchoes(block, command->address) &&
             Crc8Holds(session, stateBuffer, port, block, data, dataAndCrc);
      break;
    case PageFrame::Crc16Redirection:
      good = Crc16Holds(session, stateBuffer, port, block, 0, data) && AddressEchoes(block, command->address) &&
             Crc16Holds(session, stateBuffer, port, block, data, dataAndCrc);
      break;
    case PageFrame::Crc16Echoed:
      good = Crc16Holds(session, stateBuffer, port, block, 0, data + dataAndCrc) &&
             AddressEchoes(block, command->address);
      break;
    case PageFrame::Crc16:
      good = Crc16Holds(session, stateBuffer, port, block, 0, data + dataAndCrc);
      break;
  }
  if (!good) return VESK_BUS_CHECK_FAILED;

  for (std::size_t i = 0; i < command->dataBytes; ++i) buffer[i] = block.At(data + i);
  if (command->frame == PageFrame::Crc8Split && mode == kDataMode) buffer[kPageBytes] = 0;
  if (command->frame == PageFrame::Crc16Redirection) {
    buffer[kPageBytes] = static_cast<unsigned char>(~block.At(header));
  }
  return static_cast<short>(command->dataBytes);
}

short VESK_API ReadPacket(int session, unsigned char* stateBuffer, short page, unsigned char* buffer,
                          short lengthLimit) {
  PortStateBlock port;
  if (const short r = MemoryEntryChecks(session, stateBuffer, &port); r != 1) return r;
  if (buffer == nullptr) return VESK_NO_SESSION;
  DeviceMemory memory;
  if (CheckDeviceMemory(session, stateBuffer, CheckMode::Read, &memory) != 1) return VESK_BUS_NOT_ALLOWED;
  RomNumber rom;
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;
  if (page < 0 || page > memory.highestDataPage) return VESK_BUS_DEVICE_FAILED;

  const std::uint8_t kind = memory.memoryKind;
  const bool continues = kind != kEpromCrc8 && port.lastReadPage() == page - 1 && port.sequentialRead() != 0;
  MemoryExchange block(session, stateBuffer, port);
  // Whatever ends the call early leaves no stream to continue.
  const auto fail = [&](short result) {
    port.endReadStream();
    return result;
  };

  if (continues) {
    port.endReadStream();
    block.Continue();
  } else {
    const std::optional<PacketCommand> command = PacketCommandFor(kind);
    if (!command) return fail(VESK_BUS_NOT_ALLOWED);
    if (kind == kEpromCrc8) {
      if (const short r = LookUpStatusRedirection(session, stateBuffer, page, buffer); r != 1) return fail(r);
    }
    if (const short r = block.Select(Selection::ByRule, rom, memory.overdriveCapable); r != 1) return fail(r);
    const TargetAddress address = DataPageAddress(static_cast<unsigned>(page));
    block.Append(command->command);
    block.Append(address.low);
    if (command->secondAddressByte) block.Append(address.high);
    if (command->crc8Slot) block.Append(kReadSlot);
  }

  const bool redirectionBytes = IsEpromWithRedirectionByte(kind);
  const std::size_t slots = redirectionBytes ? kRedirectedPageSlots : kPageBytes;
  bool commandPage = !continues;
  bool packetStart = true;
  std::size_t length = 0;
  std::size_t taken = 0;  // data and CRC bytes taken so far
  for (int current = page;; ++current) {
    if (current > memory.highestDataPage) return fail(VESK_BUS_DEVICE_FAILED);
    const std::size_t slotStart = block.Size();
    block.Append(kReadSlot, slots);
    if (block.Exchange() < 0) return fail(VESK_BUS_DEVICE_FAILED);

    // The page's own checks run on the running CRCs; the packet's CRC-16 is kept
    // aside meanwhile.
    const std::uint16_t packetCrc = port.runningCrc16();
    if (commandPage) {
      const TargetAddress address = DataPageAddress(static_cast<unsigned>(current));
      bool good = true;
      if (kind == kEpromCrc8) {
        good = Crc8Holds(session, stateBuffer, port, block, 0, slotStart) && AddressEchoes(block, address);
      } else if (redirectionBytes) {
        good = Crc16Holds(session, stateBuffer, port, block, 0, slotStart + kRedirectionSlots) &&
               AddressEchoes(block, address) &&
               Crc16Holds(session, stateBuffer, port, block, slotStart + kRedirectionSlots, kPageBytes + 2);
      } else if (kind != kOnePageEeprom) {
        good = AddressEchoes(block, address);
      }
      if (!good) return fail(VESK_BUS_CHECK_FAILED);
    } else if (redirectionBytes) {
      if (!Crc16Holds(session, stateBuffer, port, block, slotStart, kRedirectionSlots)) return fail(VESK_BUS_CHECK_FAILED);
    }
    if (redirectionBytes) {
      const std::uint8_t redirection = block.At(slotStart);
      if (redirection != kNotRedirected) {
        buffer[0] = static_cast<unsigned char>(~redirection);
        port.setLastReadPage(static_cast<std::uint8_t>(current));
        return VESK_BUS_REDIRECTED;
      }
      if (!commandPage &&
          !Crc16Holds(session, stateBuffer, port, block, slotStart + kRedirectionSlots, kPageBytes + 2)) {
        return fail(VESK_BUS_CHECK_FAILED);
      }
    }
    port.setRunningCrc16(packetCrc);

    const std::uint8_t* bytes = block.Bytes(slotStart + (redirectionBytes ? kRedirectionSlots : 0));
    std::size_t next = 0;
    if (packetStart) {
      port.setRunningCrc16(static_cast<std::uint16_t>(page));
      length = bytes[0];
      RunningCrc16(session, stateBuffer, bytes[0]);
      next = 1;
      if (length == kLongPacket) {
        length += bytes[1];
        RunningCrc16(session, stateBuffer, bytes[1]);
        next = 2;
      }
      if (length > static_cast<std::size_t>(kMaxPacketLength)) return fail(VESK_BUS_DEVICE_FAILED);
      if (lengthLimit < 0 || length > static_cast<std::size_t>(lengthLimit)) return fail(VESK_BUS_PACKET_TOO_LONG);
      packetStart = false;
    }
    for (; next < kPageBytes && taken < length + 2; ++next, ++taken) {
      if (taken < length) buffer[taken] = bytes[next];
      RunningCrc16(session, stateBuffer, bytes[next]);
    }
    if (taken == length + 2) {
      if (port.runningCrc16() != crc::kCrc16Residue) return fail(VESK_BUS_DEVICE_FAILED);
      port.setLastReadPage(static_cast<std::uint8_t>(current));
      return static_cast<short>(length);
    }
    // The next page comes out of the same stream.
    block.Continue();
    commandPage = false;
  }
}

}  // namespace vesk::generic
