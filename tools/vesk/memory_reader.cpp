#include "memory_reader.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "bus/crc.h"
#include "device_speed.h"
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
constexpr std::size_t kRedirectionByte = memory_protocol::kPageBytes;

constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kReadSlot = 0xFF;
constexpr std::size_t kSelectionLength = 9;  // 0x55 and the 8 ROM bytes

// How one read command streams data memory: the command and its address bytes,
// then for each page an optional redirection byte, the page's bytes, its extra
// bytes, each with the CRC that follows. Every CRC covers what the device sent
// since the CRC before it, the first one from the command on.
//
// A kind whose checked page read runs on over the pages streams with that read
// (kinds 2, 3, 4, 6 and 8); a kind without a checked page read streams raw with
// its packet read command, without CRC (kinds 1, 5 and 7). The others (9, and 10,
// whose device clocks bytes after each page's CRC) are read a page at a time.
struct StreamLayout {
  std::uint8_t command;
  int addressBytes;
  int headerCrc;    // CRC bytes right after the command (kind 2)
  bool redirected;  // each page begins with its redirection byte and a CRC of its own
  int extra;        // extra bytes after each page, under the page's CRC
  int crc;          // CRC bytes of each check: 1 (CRC-8), 2 (CRC-16) or 0 (none)

  short crcMode() const { return crc == 2 ? VESK_CRC16 : VESK_CRC8; }
  bool checked() const { return crc > 0; }
  // What the device sends for one page.
  std::size_t FrameLength(int pageLength) const {
    return static_cast<std::size_t>((redirected ? 1 + crc : 0) + pageLength + extra + crc);
  }
};

std::optional<StreamLayout> StreamLayoutOf(int kind) {
  using memory_protocol::PageShape;
  const memory_protocol::ReadFrames frames = ReadFramesOfKind(kind);
  const memory_protocol::PageFrame& page = frames.dataPage;
  if (page.readable()) {
    if (!page.runsOn) return std::nullopt;
    const int crc = static_cast<int>(memory_protocol::CrcBytes(page.check()));
    return StreamLayout{page.command,
                        2,
                        page.shape == PageShape::SplitCrc8 ? static_cast<int>(page.headerSlots()) : 0,
                        page.redirectionByte(),
                        static_cast<int>(page.dataBytes - memory_protocol::kPageBytes),
                        crc};
  }
  if (frames.packet.readable()) return StreamLayout{frames.packet.command, frames.packet.addressBytes, 0, false, 0, 0};
  return std::nullopt;
}

// The CRC checks of a block with LkCRC: over the bytes and the CRC the device sent
// after them, CRC-8 leaves 0 and CRC-16 (sent as its one's complement) the residue.
int Residue(short mode) { return mode == VESK_CRC16 ? crc::kCrc16Residue : 0; }

bool CrcHolds(const std::uint8_t* bytes, std::size_t length, short mode) {
  return LkCRC(static_cast<short>(length), const_cast<unsigned char*>(bytes), 0, mode) == Residue(mode);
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
                                            buffer.data(), status ? VESK_PAGE_STATUS : VESK_PAGE_DATA);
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

  const std::size_t frame = layout.FrameLength(pageLength);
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
  image.checked = layout.checked();
  image.bytes.reserve(static_cast<std::size_t>(range.count) * static_cast<std::size_t>(pageLength));
  std::size_t at = headerLength;
  // Where the bytes under the next CRC begin: the first CRC covers the command on.
  std::size_t crcStart = kSelectionLength;
  const auto checkCrc = [&](std::size_t crcLength, const std::string& what) {
    if (!CrcHolds(stream.data() + crcStart, at + crcLength - crcStart, layout.crcMode())) CheckFailed(device, what);
    at += crcLength;
    crcStart = at;
  };
  const auto take = [&](std::size_t length) {
    const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(at);
    at += length;
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length));
  };

  if (layout.headerCrc > 0) checkCrc(static_cast<std::size_t>(layout.headerCrc), "the command echo");
  for (int i = 0; i < range.count; ++i) {
    const int page = range.first + i;
    PageNote note;
    note.page = page;
    if (layout.redirected) {
      const std::uint8_t redirection = take(1)[0];
      checkCrc(static_cast<std::size_t>(layout.crc), "the redirection byte of page " + std::to_string(page));
      if (redirection != memory_protocol::kNotRedirected) note.redirectedTo = static_cast<std::uint8_t>(~redirection);
    }
    const std::vector<std::uint8_t> bytes = take(static_cast<std::size_t>(pageLength));
    image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
    note.extra = take(static_cast<std::size_t>(layout.extra));
    if (layout.checked()) checkCrc(static_cast<std::size_t>(layout.crc), "page " + std::to_string(page));
    if (!note.extra.empty() || note.redirectedTo != 0) image.notes.push_back(std::move(note));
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
                         range.count * static_cast<double>(layout.FrameLength(pageLength));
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
  // The stream carries its own selection (0x55 at the port's speed).
  if (method == ReadMethod::Stream) KeepSpeed(session, device);
  const BusSpeed speed = PortSpeed(session);
  const double seconds = EstimatedReadSeconds(device.family, area, range, speed);
  ProgressBar progress(std::cerr, progressAllowed, range.count, range.count == 1 ? "page" : "pages",
                       seconds / range.count, speed);
  if (method == ReadMethod::Stream) {
    return ReadStream(session, device, *StreamLayoutOf(device.family.memoryKind), range, progress);
  }
  return ReadPages(session, device, area, range, progress);
}

}  // namespace vesk::tool
