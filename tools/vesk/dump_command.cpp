// vesk dump: data pages or status pages of a device, as hex with their addresses.
#include <array>
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "device_choice.h"
#include "memory_kinds.h"
#include "output_format.h"
#include "result_codes.h"
#include "text_parsing.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct DumpOptions {
  DeviceOptions device;
  std::string page;  // empty: every page
  bool status = false;
};

// A page read gives at most 40 bytes (32 data bytes and 8 extra bytes); a data
// page of the EPROM kinds also carries its replacement page in byte 32.
constexpr std::size_t kPageBufferSize = 64;
constexpr std::size_t kRedirectionByte = 32;
constexpr short kDataMode = 0;
constexpr short kStatusMode = 1;

struct PageImage {
  int page = 0;
  int address = 0;
  std::vector<std::uint8_t> data;   // the page's bytes
  std::vector<std::uint8_t> extra;  // the extra bytes of the kinds that have them
  int redirectedTo = 0;             // 0: not redirected
};

void RefuseUnreadable(const ChosenDevice& device, bool status) {
  const int kind = device.family.memoryKind;
  const std::string name = DeviceName(device.rom);
  if (!device.family.known) throw ToolFailure(name + ": its family is not in the family table");
  if (status && !IsStatusPageReadableKind(kind)) {
    throw ToolFailure(name + ": " + MemoryKindWord(kind) + " memory has no status pages to show");
  }
  if (!status && kind == 0) throw ToolFailure(name + ": the device has no memory");
  if (!status && !IsDataPageReadableKind(kind)) {
    throw ToolFailure(name + ": " + MemoryKindWord(kind) + " memory (kind " + std::to_string(kind) +
                      ") cannot be read page by page; use vesk packet read");
  }
}

PageImage ReadPage(BusSession& session, const ChosenDevice& device, int page, bool status) {
  std::array<unsigned char, kPageBufferSize> buffer{};
  const short result = LkExtendedReadPage(session.handle(), session.stateBuffer(), static_cast<short>(page),
                                          buffer.data(), status ? kStatusMode : kDataMode);
  if (result <= 0) {
    throw ToolFailure(FailureText(std::string("reading ") + (status ? "status" : "data") + " page " +
                                      std::to_string(page) + " of " + DeviceName(device.rom),
                                  result < 0 ? result : -4));
  }
  PageImage image;
  image.page = page;
  const int pageLength = status ? device.family.statusPageLength : device.family.pageLength;
  const std::size_t dataLength = std::min<std::size_t>(static_cast<std::size_t>(result),
                                                       pageLength > 0 ? static_cast<std::size_t>(pageLength) : 32);
  image.address = page * (pageLength > 0 ? pageLength : static_cast<int>(dataLength));
  image.data.assign(buffer.begin(), buffer.begin() + dataLength);
  image.extra.assign(buffer.begin() + dataLength, buffer.begin() + result);
  if (!status && IsEpromKind(device.family.memoryKind)) image.redirectedTo = buffer[kRedirectionByte];
  return image;
}

void WriteText(const ChosenDevice& device, bool status, const std::vector<PageImage>& pages) {
  std::cout << DeviceName(device.rom) << " (" << MemorySummary(device.family) << "), "
            << (status ? "status" : "data") << " memory\n";
  for (const PageImage& image : pages) {
    std::cout << "page " << image.page;
    if (image.redirectedTo != 0) std::cout << " (redirected to page " << image.redirectedTo << ")";
    std::cout << '\n';
    WriteHexDump(std::cout, image.data, image.address);
    if (!image.extra.empty()) std::cout << "  extra " << SpacedHexText(image.extra) << '\n';
  }
}

void WriteJsonPages(const ChosenDevice& device, bool status, const std::vector<PageImage>& pages) {
  nlohmann::json list = nlohmann::json::array();
  for (const PageImage& image : pages) {
    nlohmann::json entry{{"page", image.page}, {"address", image.address}, {"data", HexText(image.data)}};
    if (!image.extra.empty()) entry["extra"] = HexText(image.extra);
    if (!status && IsEpromKind(device.family.memoryKind)) {
      entry["redirected_to"] = image.redirectedTo == 0 ? nlohmann::json() : nlohmann::json(image.redirectedTo);
    }
    list.push_back(entry);
  }
  WriteJson(std::cout, {{"rom", RomText(device.rom)}, {"memory", status ? "status" : "data"}, {"pages", list}});
}

void RunDump(const DumpOptions& options) {
  const DeviceChoice choice = ToDeviceChoice(options.device);
  BusSession session(ToPortChoice(options.device.port));
  const bool status = options.status;
  const DeviceNeed need = status ? DeviceNeed{"device with status memory",
                                              [](const FamilyInfo& f) { return IsStatusPageReadableKind(f.memoryKind); }}
                                 : DeviceNeed{"device with memory that can be read page by page",
                                              [](const FamilyInfo& f) { return IsDataPageReadableKind(f.memoryKind); }};
  const ChosenDevice device = ChooseDevice(session, choice, need);
  RefuseUnreadable(device, status);

  const int pageCount = status ? device.family.statusPageCount : device.family.pageCount;
  int first = 0;
  int last = pageCount - 1;
  if (!options.page.empty()) {
    first = last = ParseNumber(options.page, "page", 0, 32767);
    if (first >= pageCount) {
      throw UsageFailure(DeviceName(device.rom) + " has " + std::to_string(pageCount) + (status ? " status" : "") +
                         " pages (0 to " + std::to_string(pageCount - 1) + "), no page " + std::to_string(first));
    }
  }
  std::vector<PageImage> pages;
  for (int page = first; page <= last; ++page) pages.push_back(ReadPage(session, device, page, status));
  if (options.device.json) {
    WriteJsonPages(device, status, pages);
  } else {
    WriteText(device, status, pages);
  }
}

}  // namespace

void AddDumpCommand(CLI::App& app) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = app.add_subcommand(
      "dump", "Show data or status pages of a device as hex (default: the first device whose pages can be read)");
  AddDeviceOptions(*command, options->device);
  command->add_option("--page", options->page, "only this page");
  command->add_flag("--status", options->status, "status memory instead of data memory (EPROM devices)");
  command->callback([options] { RunDump(*options); });
}

}  // namespace vesk::tool
