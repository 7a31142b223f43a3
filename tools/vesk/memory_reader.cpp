#include "memory_reader.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "memory_kinds.h"
#include "progress_bar.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// A page read gives at most 40 bytes (32 data bytes and 8 extra bytes); a data
// page of the EPROM kinds also carries its replacement page in byte 32.
constexpr std::size_t kPageBufferSize = 64;
constexpr std::size_t kRedirectionByte = 32;
constexpr short kDataMode = 0;
constexpr short kStatusMode = 1;

constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kReadSlot = 0xFF;
constexpr std::size_t kSelectionLength = 9;  // 0x55 and the 8 ROM bytes

// The CRC checks of a block: over the bytes and the CRC the device sent after them,
// CRC-8 leaves 0 and CRC-16 (sent as its one's complement) leaves 0xB001.
constexpr short kCrc8Mode = 0;
constexpr short kCrc16Mode = 1;
constexpr int kCrc8Residue = 0;
constexpr int kCrc16Residue = 0xB001;

// How the read command of a kind streams data memory: the command and its address
// bytes, then for each page a prefix (the redirection byte and its CRC), the page's
// bytes and their CRC.
//
// | kind | command      | after the command | page prefix                         | after the page |
// |------|--------------|-------------------|-------------------------------------|----------------|
// | 1, 7 | 0xF0 TA1 TA2 | -                 | -                                   | -              |
// | 5    | 0xF0 TA1     | -                 | -                                   | -              |
// | 2    | 0xC3 TA1 TA2 | CRC-8 of the three| -                                   | CRC-8          |
// | 3, 4 | 0xA5 TA1 TA2 | -                 | redirection byte, CRC-16 (the first | CRC-16         |
// |      |              |                   | page's from the command on)         |                |
struct StreamLayout {
  std::uint8_t command;
  int addressBytes;
  int headerCrc;   // CRC bytes right after the command (kind 2)
  int prefix;      // bytes before each page (kinds 3, 4: the redirection byte and its CRC-16)
  int pageCrc;     // CRC bytes after each page
  short crcMode;
  bool checked;
};

constexpr StreamLayout kRawLayout{0xF0, 2, 0, 0, 0, kCrc8Mode, false};
constexpr StreamLayout kOneAddressByteLayout{0xF0, 1, 0, 0, 0, kCrc8Mode, false};
constexpr StreamLayout kCrc8PageLayout{0xC3, 2, 1, 0, 1, kCrc8Mode, true};
constexpr StreamLayout kRedirectedPageLayout{0xA5, 2, 0, 3, 2, kCrc16Mode, true};

std::optional<StreamLayout> StreamLayoutOf(int kind) {
  switch (kind) {
    case 1:
    case 7: return kRawLayout;
    case 5: return kOneAddressByteLayout;
    case 2: return kCrc8PageLayout;
    case 3:
    case 4: return kRedirectedPageLayout;
    default: return std::nullopt;
  }
}

int Residue(short mode) { return mode == kCrc16Mode ? kCrc16Residue : kCrc8Residue; }

bool CrcHolds(const std::uint8_t* bytes, std::size_t length, short mode) {
  return LkCRC(static_cast<short>(length), const_cast<unsigned char*>(bytes), 0, mode) == Residue(mode);
}

BusSpeed PortSpeed(BusSession& session) {
  return LkVantorCom(session.handle(), 1, 0) == 1 ? BusSpeed::Overdrive : BusSpeed::Normal;
}

std::string AreaWord(MemoryArea area) { return area == MemoryArea::Status ? "status" : "data"; }

MemoryImage ReadPages(BusSession& session, const ChosenDevice& device, MemoryArea area, PageRange range,
                      ProgressBar& progress) {
  const bool status = area == MemoryArea::Status;
  const int pageLength = PageLengthOf(device.family, area);
  MemoryImage image;
  image.firstAddress = range.first * pageLength;
  image.checked = true;
  for (int i = 0; i < range.count; ++i) {
    const int page = range.first + i;
    std::array<unsigned char, kPageBufferSize> buffer{};
    const short result = LkExtendedReadPage(session.handle(), session.stateBuffer(), static_cast<short>(page),
                                            buffer.data(), status ? kStatusMode : kDataMode);
    if (result <= 0) {
      throw ToolFailure(FailureText("reading " + AreaWord(area) + " page " + std::to_string(page) + " of " +
                                        DeviceName(device.rom),
                                    result < 0 ? result : VESK_BUS_DEVICE_FAILED));
    }
    const std::size_t dataLength = std::min<std::size_t>(static_cast<std::size_t>(result),
                                                         static_cast<std::size_t>(pageLength));
    image.bytes.insert(image.bytes.end(), buffer.begin(), buffer.begin() + dataLength);
    PageNote note;
    note.page = page;
    note.extra.assign(buffer.begin() + dataLength, buffer.begin() + result);
    if (!status && IsEpromKind(device.family.memoryKind)) note.redirectedTo = buffer[kRedirectionByte];
    if (!note.extra.empty() || note.redirectedTo != 0) image.notes.push_back(std::move(note));
    progress.Update(i + 1);
  }
  return image;
}

// Exchanges `block` (LkBlockIO for the first, with its reset; LkBlockStream after).
void Exchange(BusSession& session, const ChosenDevice& device, std::vector<std::uint8_t>& block, bool first) {
  const short length = static_cast<short>(block.size());
  const short result = first ? LkBlockIO(session.handle(), block.data(), length)
                             : LkBlockStream(session.handle(), block.data(), length);
  if (result != length) {
    throw ToolFailure(FailureText("reading the memory of " + DeviceName(device.rom),
                                  result < 0 ? result : VESK_BUS_DEVICE_FAILED));
  }
}

std::size_t FrameLength(const StreamLayout& layout, int pageLength) {
  return static_cast<std::size_t>(layout.prefix + pageLength + layout.pageCrc);
}

// The whole exchange: the header (selection, command, address) and then read slots
// for everything the device sends, moved in blocks of at most VESK_MAX_BLOCK bytes.
std::vector<std::uint8_t> ExchangeStream(BusSession& session, const ChosenDevice& device, const StreamLayout& layout,
                                         int address, PageRange range, ProgressBar& progress,
                                         std::size_t& headerLength) {
  const int pageLength = PageLengthOf(device.family, MemoryArea::Data);
  std::vector<std::uint8_t> header{kMatchRom};
  header.insert(header.end(), device.rom.begin(), device.rom.end());
  header.push_back(layout.command);
  header.push_back(static_cast<std::uint8_t>(address & 0xFF));
  if (layout.addressBytes == 2) header.push_back(static_cast<std::uint8_t>(address >> 8));
  headerLength = header.size();

  const std::size_t frame = FrameLength(layout, pageLength);
  const std::size_t total = header.size() + static_cast<std::size_t>(layout.headerCrc) +
                            static_cast<std::size_t>(range.count) * frame;
  std::vector<std::uint8_t> stream;
  stream.reserve(total);
  while (stream.size() < total) {
    const bool first = stream.empty();
    std::vector<std::uint8_t> block = first ? header : std::vector<std::uint8_t>();
    block.resize(std::min(total - stream.size(), static_cast<std::size_t>(VESK_MAX_BLOCK)), kReadSlot);
    Exchange(session, device, block, first);
    if (first && !std::equal(header.begin(), header.end(), block.begin())) {
      // A sent byte comes back as itself unless the line was disturbed.
      throw ToolFailure(FailureText("selecting " + DeviceName(device.rom) + " for a memory read", VESK_BUS_CHECK_FAILED));
    }
    stream.insert(stream.end(), block.begin(), block.end());
    const std::size_t pagesIn = stream.size() > header.size() + layout.headerCrc
                                    ? (stream.size() - header.size() - layout.headerCrc) / frame
                                    : 0;
    progress.Update(static_cast<long>(pagesIn));
  }
  return stream;
}

[[noreturn]] void CheckFailed(const ChosenDevice& device, const std::string& what) {
  throw ToolFailure(FailureText("reading " + what + " of " + DeviceName(device.rom), VESK_BUS_CHECK_FAILED));
}

MemoryImage ReadStream(BusSession& session, const ChosenDevice& device, const StreamLayout& layout, PageRange range,
                       ProgressBar& progress) {
  const int pageLength = PageLengthOf(device.family, MemoryArea::Data);
  const int address = range.first * pageLength;
  std::size_t headerLength = 0;
  const std::vector<std::uint8_t> stream =
      ExchangeStream(session, device, layout, address, range, progress, headerLength);

  MemoryImage image;
  image.firstAddress = address;
  image.checked = layout.checked;
  image.bytes.reserve(static_cast<std::size_t>(range.count) * static_cast<std::size_t>(pageLength));
  // The command and its address, which the first CRC covers.
  const std::size_t commandStart = kSelectionLength;
  std::size_t at = headerLength;
  if (layout.headerCrc > 0) {
    if (!CrcHolds(stream.data() + commandStart, at - commandStart + layout.headerCrc, layout.crcMode)) {
      CheckFailed(device, "the command echo");
    }
    at += static_cast<std::size_t>(layout.headerCrc);
  }
  for (int i = 0; i < range.count; ++i) {
    const int page = range.first + i;
    if (layout.prefix > 0) {
      // The first page's prefix CRC runs from the command on, the others' over the
      // redirection byte alone.
      const std::size_t from = i == 0 ? commandStart : at;
      if (!CrcHolds(stream.data() + from, at + layout.prefix - from, layout.crcMode)) {
        CheckFailed(device, "the redirection byte of page " + std::to_string(page));
      }
      const std::uint8_t redirection = stream[at];
      if (redirection != 0xFF) image.notes.push_back({page, {}, static_cast<std::uint8_t>(~redirection)});
      at += static_cast<std::size_t>(layout.prefix);
    }
    if (layout.pageCrc > 0 && !CrcHolds(stream.data() + at, static_cast<std::size_t>(pageLength + layout.pageCrc),
                                        layout.crcMode)) {
      CheckFailed(device, "page " + std::to_string(page));
    }
    image.bytes.insert(image.bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at) + pageLength);
    at += static_cast<std::size_t>(pageLength + layout.pageCrc);
  }
  return image;
}

}  // namespace

ReadMethod ReadMethodFor(const FamilyInfo& family, MemoryArea area) {
  if (!family.known) return ReadMethod::None;
  const int kind = family.memoryKind;
  if (area == MemoryArea::Status) {
    return IsStatusPageReadableKind(kind) && family.statusPageCount > 0 ? ReadMethod::Pages : ReadMethod::None;
  }
  if (family.MemoryBytes() == 0) return ReadMethod::None;
  if (StreamLayoutOf(kind)) return ReadMethod::Stream;
  if (IsDataPageReadableKind(kind)) return ReadMethod::Pages;
  return ReadMethod::None;
}

int PageCountOf(const FamilyInfo& family, MemoryArea area) {
  return area == MemoryArea::Status ? family.statusPageCount : family.pageCount;
}

int PageLengthOf(const FamilyInfo& family, MemoryArea area) {
  const int length = area == MemoryArea::Status ? family.statusPageLength : family.pageLength;
  return length > 0 ? length : 32;
}

double EstimatedReadSeconds(const FamilyInfo& family, MemoryArea area, PageRange range, BusSpeed speed) {
  const int pageLength = PageLengthOf(family, area);
  if (ReadMethodFor(family, area) == ReadMethod::Stream) {
    const StreamLayout layout = *StreamLayoutOf(family.memoryKind);
    const double bytes = static_cast<double>(kSelectionLength + 1 + layout.addressBytes + layout.headerCrc) +
                         range.count * static_cast<double>(FrameLength(layout, pageLength));
    return BusSeconds(speed, 1, bytes);
  }
  // A checked page read: the selection, the command and address, the page with its
  // extra bytes and CRCs.
  constexpr int kPageReadOverhead = 17;
  return range.count * BusSeconds(speed, 1, kPageReadOverhead + pageLength + 8);
}

MemoryImage ReadMemory(BusSession& session, const ChosenDevice& device, MemoryArea area, PageRange range,
                       bool progressAllowed) {
  const ReadMethod method = ReadMethodFor(device.family, area);
  const BusSpeed speed = PortSpeed(session);
  const double seconds = EstimatedReadSeconds(device.family, area, range, speed);
  ProgressBar progress(std::cerr, progressAllowed, range.count, range.count == 1 ? "page" : "pages",
                       seconds / range.count);
  if (method == ReadMethod::Stream) {
    return ReadStream(session, device, *StreamLayoutOf(device.family.memoryKind), range, progress);
  }
  return ReadPages(session, device, area, range, progress);
}

}  // namespace vesk::tool
