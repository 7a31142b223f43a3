// vesk fsck: checks the whole file system of a device (fs_check.h) and reports each
// finding in words or with --json; exit status 0 for a clean file system, 1 with
// findings. --repair (rewritable devices only) mends what loses nothing: it frees
// leaked pages in the bitmap and marks pages that the file system reaches as used,
// writing the bitmap back with the library's packet writes. It names each change
// before making it, and asks on a terminal (--yes elsewhere).
#include <array>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "fs_check.h"
#include "fs_device.h"
#include "fs_image_reader.h"
#include "memory_kinds.h"
#include "output_choices.h"
#include "output_format.h"
#include "result_codes.h"
#include "standard_streams.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {


struct FsckOptions {
  DeviceOptions device;
  bool repair = false;
  bool yes = false;
};

// These strings are the values of "kind" in the JSON output, so changing one changes what scripts
// read.
const char* KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::NotFormatted: return "not_formatted";
    case FindingKind::Damaged: return "damaged";
    case FindingKind::CrossLink: return "cross_link";
    case FindingKind::MarkedFree: return "marked_free";
    case FindingKind::Leak: return "leak";
  }
  return "damaged";
}

// Writes the bitmap where the device keeps it: the root's control entry or the
// packets of the bitmap file, each packet rewritten with its own pointer.
void WriteBitmap(FsDevice& fs, const FsImage& image, const std::vector<bool>& bitmap) {
  // The place comes from the image read earlier and is found before the first write, so a failure
  // here leaves the device as it was.
  const std::optional<BitmapPlace> place = BitmapPlaceOf(image);
  if (!place) throw ToolFailure(fs.Name() + ": the place of the page bitmap cannot be read; nothing was changed");
  // One bit per page, lowest bit first, 1 for in use, rounded up to whole bytes: 20 pages take 3
  // bytes, and page 10 is bit 2 of byte 1 (0x04). bitmap must have no more entries than these
  // bytes have bits.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((image.pageCount + 7) / 8), 0);
  for (std::size_t p = 0; p < bitmap.size(); ++p) {
    if (bitmap[p]) bytes[p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
  }
  // Success is a result equal to the payload's length. A negative result is passed on as the
  // library's code; a wrong count carries no code, so it is reported as VESK_FS_WRITE_FAILED.
  auto write = [&](int page, std::vector<std::uint8_t> payload) {
    const short r = LkWritePacket(fs.handle(), fs.stateBuffer(), static_cast<short>(page), payload.data(),
                                  static_cast<short>(payload.size()));
    if (r != static_cast<short>(payload.size())) {
      throw ResultFailure("writing the page bitmap at page " + std::to_string(page) + " of " + fs.Name(),
                          r < 0 ? r : VESK_FS_WRITE_FAILED, ResultGroup::FileSystem);
    }
  };
  if (place->local) {
    std::vector<std::uint8_t> root = *PacketAt(image, 0);
    // Here the bitmap is bytes 3 to 6 of the packet in page 0, room for 32 pages; the other bytes
    // are written back as they were read.
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) root[3 + i] = bytes[i];
    write(0, root);
    return;
  }
  std::size_t at = 0;
  for (const int page : place->filePages) {
    std::vector<std::uint8_t> packet = *PacketAt(image, page);
    // The last byte of a packet is its pointer and stays untouched. at runs on across the packets:
    // with packets of 29 bytes, 64 bitmap bytes are spread as 28, 28 and 8, and the rest of the
    // third keeps its content.
    for (std::size_t i = 0; i + 1 < packet.size() && at < bytes.size(); ++i) packet[i] = bytes[at++];
    write(page, packet);
  }
}

// The question goes to standard error, so that it does not mix with the report on standard output.
// End of input leaves answer empty, which counts as no, as does anything but y, Y or yes.
bool Confirmed(const FsckOptions& options, std::size_t changes) {
  if (options.yes) return true;
  if (!StandardInputIsTerminal()) {
    throw UsageFailure("fsck --repair changes the device; standard input is not a terminal, so it needs --yes");
  }
  std::cerr << "vesk: make these " << changes << (changes == 1 ? " change" : " changes") << "? [y/N] " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Reads the device once and works from that image: the check, the list of changes and the new
// bitmap come from it, and the report is not recomputed after a repair. So "clean" in the JSON
// tells the state found, with the changes made under "repaired".
void RunFsck(const FsckOptions& options) {
  FsDevice fs(options.device);
  if (options.repair && IsEpromKind(fs.device().family.memoryKind)) {
    throw ToolFailure(fs.Name() + ": fsck --repair mends rewritable devices only (EPROM bits cannot be set back)");
  }
  const FsImage image = ReadFsImage(fs, ProgressAllowed());
  CheckReport report = CheckFileSystem(image);
  int used = 0;
  for (bool b : report.bitmap) used += b ? 1 : 0;

  nlohmann::json findings = nlohmann::json::array();
  for (const Finding& f : report.findings) {
    findings.push_back({{"kind", KindName(f.kind)}, {"page", f.page}, {"what", f.what}, {"repairable", f.repairable}});
  }
  if (!options.device.json) {
    std::cout << "checked " << fs.Name() << ": " << report.directories
              << (report.directories == 1 ? " directory, " : " directories, ") << report.files
              << (report.files == 1 ? " file, " : " files, ") << image.pageCount << " pages";
    if (!report.bitmap.empty()) std::cout << " (" << used << " marked in use)";
    std::cout << '\n';
    for (const Finding& f : report.findings) std::cout << "  " << f.what << '\n';
  }

  std::vector<std::string> changes;
  std::size_t repairable = 0;  // findings that the bitmap written below mends
  if (options.repair) {
    const std::vector<bool> mended = RepairedBitmap(report);
    // The same index means the same page in both bitmaps. A bit that becomes set is a page the
    // file system reaches, named with its owner; one that is cleared is a leak.
    for (std::size_t p = 0; p < mended.size(); ++p) {
      if (mended[p] == report.bitmap[p]) continue;
      changes.push_back(mended[p] ? "mark page " + std::to_string(p) + " in use (" + report.owners[p] + ")"
                                  : "free page " + std::to_string(p) + " (a leak)");
    }
    for (const Finding& f : report.findings) repairable += f.repairable ? 1 : 0;
    if (!changes.empty()) {
      for (const std::string& change : changes) std::cerr << "vesk: will " << change << '\n';
      if (!Confirmed(options, changes.size())) throw ToolFailure("fsck --repair: nothing was changed");
      WriteBitmap(fs, image, mended);
      fs.Finish();
      if (!options.device.json) {
        std::cout << "repaired " << fs.Name() << ": " << changes.size() << " pages of the bitmap\n";
      }
    }
  }
  // Success after a repair needs changes made and all findings repairable: with 3 findings of
  // which 2 are repairable, the bitmap is written and the command still fails.
  const bool allMended = options.repair && repairable == report.findings.size() && !changes.empty();
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"clean", report.Clean()}, {"pages", image.pageCount},
                          {"directories", report.directories}, {"files", report.files}, {"findings", findings},
                          {"repaired", changes}}));
  } else if (report.Clean()) {
    std::cout << "the file system is clean\n";
  }
  if (report.Clean() || allMended) return;
  std::size_t mendable = 0;
  for (const Finding& f : report.findings) mendable += f.repairable ? 1 : 0;
  const bool rewritable = !IsEpromKind(fs.device().family.memoryKind);
  throw ToolFailure(std::to_string(report.findings.size()) + (report.findings.size() == 1 ? " finding" : " findings") +
                    " on " + fs.Name() +
                    (!options.repair && rewritable && mendable > 0
                         ? " (vesk fsck --repair mends " + std::to_string(mendable) + " of them)"
                         : ""));
}

}  // namespace

void AddFsckCommand(CLI::App& app) {
  // The flags are filled and the callback runs when the command line is parsed, after this
  // function has returned, so the options live on the heap; the callback's copy of the pointer
  // keeps them alive.
  auto options = std::make_shared<FsckOptions>();
  CLI::App* command = app.add_subcommand("fsck", "Check the whole file system of the device (--repair mends the bitmap)");
  command->add_flag("--repair", options->repair,
                    "rewritable devices: free leaked pages and mark reached pages in use in the bitmap");
  command->add_flag("--yes", options->yes, "make the repairs without asking (needed when not on a terminal)");
  AddDeviceOptions(*command, options->device);
  command->callback([options] { RunFsck(*options); });
}

}  // namespace vesk::tool
