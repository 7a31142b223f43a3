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
constexpr std::uint8_t kReadMemory = 0xF0;
constexpr std::uint8_t kReadSlot = 0xFF;
constexpr int kRomLength = 8;

// Bytes of one checked page read besides the page: the selection (9), the command
// and address (3), CRC bytes and the redirection byte (up to 5).
constexpr int kPageReadOverhead = 17;

bool UsesOneAddressByte(int kind) { return kind == 5; }

int CommandLength(int kind) { return UsesOneAddressByte(kind) ? 2 : 3; }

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

MemoryImage ReadStream(BusSession& session, const ChosenDevice& device, PageRange range, ProgressBar& progress) {
  const int kind = device.family.memoryKind;
  const int pageLength = PageLengthOf(device.family, MemoryArea::Data);
  const int address = range.first * pageLength;
  const std::size_t total = static_cast<std::size_t>(range.count) * static_cast<std::size_t>(pageLength);

  std::vector<std::uint8_t> header{kMatchRom};
  header.insert(header.end(), device.rom.begin(), device.rom.end());
  header.push_back(kReadMemory);
  header.push_back(static_cast<std::uint8_t>(address & 0xFF));
  if (!UsesOneAddressByte(kind)) header.push_back(static_cast<std::uint8_t>(address >> 8));

  MemoryImage image;
  image.firstAddress = address;
  image.bytes.reserve(total);
  bool first = true;
  while (image.bytes.size() < total) {
    std::vector<std::uint8_t> block = first ? header : std::vector<std::uint8_t>();
    const std::size_t slots = std::min(total - image.bytes.size(), VESK_MAX_BLOCK - block.size());
    block.insert(block.end(), slots, kReadSlot);
    Exchange(session, device, block, first);
    if (first && !std::equal(header.begin(), header.end(), block.begin())) {
      // A sent byte comes back as itself unless the line was disturbed.
      throw ToolFailure(FailureText("selecting " + DeviceName(device.rom) + " for a memory read",
                                    VESK_BUS_CHECK_FAILED));
    }
    image.bytes.insert(image.bytes.end(), block.end() - static_cast<std::ptrdiff_t>(slots), block.end());
    progress.Update(static_cast<long>(image.bytes.size()));
    first = false;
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
  if (IsDataPageReadableKind(kind)) return ReadMethod::Pages;
  if (IsStreamReadableKind(kind)) return ReadMethod::Stream;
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
  const double pageLength = PageLengthOf(family, area);
  if (ReadMethodFor(family, area) == ReadMethod::Stream) {
    return BusSeconds(speed, 1, 1 + kRomLength + CommandLength(family.memoryKind) + range.count * pageLength);
  }
  return range.count * BusSeconds(speed, 1, kPageReadOverhead + pageLength + 8);
}

MemoryImage ReadMemory(BusSession& session, const ChosenDevice& device, MemoryArea area, PageRange range,
                       bool progressAllowed) {
  const ReadMethod method = ReadMethodFor(device.family, area);
  const BusSpeed speed = PortSpeed(session);
  const double seconds = EstimatedReadSeconds(device.family, area, range, speed);
  if (method == ReadMethod::Stream) {
    const long bytes = static_cast<long>(range.count) * PageLengthOf(device.family, area);
    ProgressBar progress(std::cerr, progressAllowed, bytes, "bytes", seconds / static_cast<double>(bytes));
    return ReadStream(session, device, range, progress);
  }
  ProgressBar progress(std::cerr, progressAllowed, range.count, "pages", seconds / range.count);
  return ReadPages(session, device, area, range, progress);
}

}  // namespace vesk::tool
