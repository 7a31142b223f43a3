// vesk dump: a device's data or status memory, as `hexdump -C` shows bytes, or the
// raw bytes with --raw. Every memory kind can be dumped: the kinds whose pages the
// library reads with their checks page by page, the others with one raw read
// command (see memory_reader.h).
#include <algorithm>
#include <iostream>
#include <memory>

#include "bus_session.h"
#include "command_options.h"
#include "commands.h"
#include "device_choice.h"
#include "memory_reader.h"
#include "output_format.h"
#include "output_choices.h"
#include "progress_bar.h"
#include "standard_streams.h"
#include "text_parsing.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

// The page stays text until the device is known: empty can then mean every page while 0 remains a
// valid page number, and the check against the page count needs the device's family.
struct DumpOptions {
  DeviceOptions device;
  std::string page;  // empty: every page
  bool status = false;
  bool raw = false;
};

// The family is tested first, so that an unknown device is reported as unknown and not as one
// without memory. RunDump calls this before RangeToRead, which relies on a page count that makes
// sense for the area.
void RefuseUnreadable(const ChosenDevice& device, MemoryArea area) {
  const std::string name = DeviceName(device.rom);
  if (!device.family.known) throw ToolFailure(name + ": its family is not in the family table");
  if (ReadMethodFor(device.family, area) != ReadMethod::None) return;
  if (area == MemoryArea::Status) {
    throw ToolFailure(name + ": " + MemoryKindWord(device.family.memoryKind) + " memory has no status pages to show");
  }
  throw ToolFailure(name + ": the device has no memory");
}

PageRange RangeToRead(const DumpOptions& options, const ChosenDevice& device, MemoryArea area) {
  const int pageCount = PageCountOf(device.family, area);
  if (options.page.empty()) return {0, pageCount};
  const int page = ParseNumber(options.page, "page", 0, 32767);
  // Pages count from 0, so a device with 16 pages takes 0 to 15 and page 16 is refused here. The
  // limit given to ParseNumber above is only a general one that holds for every device.
  if (page >= pageCount) throw NoSuchPage(device.rom, pageCount, page, area == MemoryArea::Status ? "status " : "");
  return {page, 1};
}

std::string RangeText(const ChosenDevice& device, MemoryArea area, PageRange range) {
  // Compares counts, not the option: on an area with a single page, --page 0 is also reported as
  // all 1 page. Any other range that RangeToRead returns holds one page, so naming its first page
  // is enough.
  if (range.count == PageCountOf(device.family, area)) {
    return "all " + std::to_string(range.count) + (range.count == 1 ? " page" : " pages");
  }
  return "page " + std::to_string(range.first);
}

void WriteText(const ChosenDevice& device, MemoryArea area, PageRange range, const MemoryImage& image) {
  std::cout << DeviceName(device.rom) << " (" << MemorySummary(device.family) << "), "
            << (area == MemoryArea::Status ? "status" : "data") << " memory, " << RangeText(device, area, range)
            << (image.checked ? "" : " (read raw: this memory sends no CRC)") << '\n';
  WriteHexDump(std::cout, image.bytes, image.firstAddress);
  // One note can give both lines, a redirection and extra bytes. A redirectedTo of 0 means that
  // the page is not redirected.
  for (const PageNote& note : image.notes) {
    if (note.redirectedTo != 0) std::cout << "page " << note.page << " is redirected to page " << note.redirectedTo << '\n';
    if (!note.extra.empty()) std::cout << "page " << note.page << " extra bytes: " << SpacedHexText(note.extra) << '\n';
  }
}

// Cuts the one block of bytes back into pages, so the image must start at the range's first page.
// Page numbers and addresses both count on from there: the entry for index i is page range.first +
// i.
void WriteJsonImage(const ChosenDevice& device, MemoryArea area, PageRange range, const MemoryImage& image) {
  const int pageLength = PageLengthOf(device.family, area);
  nlohmann::json pages = nlohmann::json::array();
  for (int i = 0; i < range.count; ++i) {
    // Both ends are held to the image's size, so an image shorter than the range gives short or
    // empty data instead of reading past its end. With 70 bytes and pages of 32, index 2 covers
    // bytes 64 to 70 and index 3 is empty.
    const std::size_t from = std::min(image.bytes.size(), static_cast<std::size_t>(i) * pageLength);
    const std::size_t to = std::min(image.bytes.size(), from + static_cast<std::size_t>(pageLength));
    const std::vector<std::uint8_t> bytes(image.bytes.begin() + from, image.bytes.begin() + to);
    nlohmann::json entry{{"page", range.first + i}, {"address", image.firstAddress + i * pageLength},
                         {"data", HexText(bytes)}};
    for (const PageNote& note : image.notes) {
      // Notes are matched by the device's page number, not by the index in the range: with --page
      // 5 the only entry has index 0 but takes the notes of page 5.
      if (note.page != range.first + i) continue;
      if (!note.extra.empty()) entry["extra"] = HexText(note.extra);
      if (note.redirectedTo != 0) entry["redirected_to"] = note.redirectedTo;
    }
    pages.push_back(entry);
  }
  WriteJson(std::cout, DeviceDocument(device, {{"memory", area == MemoryArea::Status ? "status" : "data"},
                                               {"checked", image.checked},
                                               {"pages", pages}}));
}

void RunDump(const DumpOptions& options) {
  // Checked before the session opens, so a wrong command line ends without any bus traffic.
  if (options.raw && options.device.json) throw UsageFailure("--raw and --json cannot be used together");
  const DeviceChoice choice = ToDeviceChoice(options.device);
  const MemoryArea area = options.status ? MemoryArea::Status : MemoryArea::Data;
  BusSession session(ToPortChoice(options.device.port));
  // The need carries the same ReadMethodFor test that RefuseUnreadable makes, so the search for a
  // default device and the later refusal agree on what can be read.
  const DeviceNeed need = options.status
                              ? DeviceNeed{"device with status memory",
                                           [](const FamilyInfo& f) {
                                             return ReadMethodFor(f, MemoryArea::Status) != ReadMethod::None;
                                           }}
                              : DeviceNeed{"device with memory", [](const FamilyInfo& f) {
                                             return ReadMethodFor(f, MemoryArea::Data) != ReadMethod::None;
                                           }};
  const ChosenDevice device = ChooseDevice(session, choice, need);
  RefuseUnreadable(device, area);
  const PageRange range = RangeToRead(options, device, area);

  // The whole image is in memory before anything is written, so a read that throws leaves standard
  // output empty in all three forms.
  const MemoryImage image = ReadMemory(session, device, area, range, ProgressAllowed());
  if (options.raw) {
    // In the text mode of Windows a byte 0A would be written as 0D 0A, which would change the
    // dump. The mode must therefore be set before the first byte goes out.
    UseBinaryStandardOutput();
    std::cout.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  } else if (options.device.json) {
    WriteJsonImage(device, area, range, image);
  } else {
    WriteText(device, area, range, image);
  }
}

}  // namespace

void AddDumpCommand(CLI::App& app) {
  // Shared with the callback, since the options are filled in and used only after this function
  // has returned.
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = app.add_subcommand(
      "dump", "Show the data or status memory of a device as hex and text (default: the first device with memory)");
  AddDeviceOptions(*command, options->device);
  command->add_option("--page", options->page, "only this page")->type_name("PAGE");
  command->add_flag("--status", options->status, "status memory instead of data memory (EPROM devices)");
  command->add_flag("--raw", options->raw, "write the bytes themselves to standard output");
  command->callback([options] { RunDump(*options); });
}

}  // namespace vesk::tool
