// vesk map: a picture of the device's pages, 16 to a row: free, root, bitmap,
// directories, each file in its own colour, and pages in use that nothing reaches.
// In the terminal with colours (see --color; --no-color for plain letters), as SVG
// with --svg FILE.
#include <sstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>

#include "commands.h"
#include "device_map.h"
#include "fs_device.h"
#include "local_files.h"
#include "output_choices.h"
#include "output_format.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

constexpr int kColumns = 16;
// Distance in pixels between neighbouring squares; each is drawn 2 pixels smaller, which leaves a
// gap between them.
constexpr int kCell = 18;

struct MapOptions {
  DeviceOptions device;
  std::string svg;
  bool noColor = false;
};

// Colours of the files, in turn: terminal colour number and SVG colour.
struct FileColour {
  int terminal;
  const char* svg;
};
// Used in a cycle: with eight entries, the file with index 8 gets the first colour again.
constexpr FileColour kFileColours[] = {{31, "#d62728"}, {32, "#2ca02c"}, {33, "#bcbd22"}, {34, "#1f77b4"},
                                       {35, "#9467bd"}, {36, "#17becf"}, {91, "#ff7f0e"}, {94, "#8c564b"}};

struct Look {
  char letter;
  int terminal;
  std::string svg;
  std::string label;
};

// Gives one page its letter, colours and label for all the outputs, so that they agree. For a file
// page, `fileIndex` must hold the owner's path, because at() throws otherwise.
Look LookOf(const PageOwner& owner, const std::map<std::string, std::size_t>& fileIndex) {
  switch (owner.use) {
    case PageUse::Free: return {'.', 90, "#eeeeee", "free"};
    case PageUse::Root: return {'R', 97, "#333333", "root directory"};
    case PageUse::Bitmap: return {'B', 37, "#999999", "page bitmap"};
    case PageUse::Directory: return {'D', 97, "#555555", "directory " + owner.path};
    case PageUse::Lost: return {'!', 41, "#000000", "in use, reached by nothing"};
    case PageUse::File: break;
  }
  const std::size_t index = fileIndex.at(owner.path);
  const FileColour& colour = kFileColours[index % std::size(kFileColours)];
  // Letters repeat after 26 files and colours after 8, so file 26 is an "a" like file 0 but in the
  // third colour; letter and colour together repeat only after 104 files.
  return {static_cast<char>('a' + index % 26), colour.terminal, colour.svg, owner.path};
}

// Writes the picture to the local file (- for standard output); returns the path written.
std::string WriteSvg(const std::string& file, const DeviceMap& map, const std::map<std::string, std::size_t>& fileIndex,
                     const std::string& title) {
  std::ostringstream out;
  // Rounds up so that a partly filled last row counts: 100 pages give (100 + 15) / 16 = 7 rows.
  const int rows = (static_cast<int>(map.pages.size()) + kColumns - 1) / kColumns;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kColumns * kCell + 40 << "\" height=\""
      << rows * kCell + 30 << "\">\n<title>" << title << "</title>\n";
  for (std::size_t p = 0; p < map.pages.size(); ++p) {
    const Look look = LookOf(map.pages[p], fileIndex);
    // The offsets leave room for the page numbers at the left and a margin on top. Page 17 is
    // column 1 of row 1, so x = 36 + 18 = 54 and y = 20 + 18 = 38.
    const int x = 36 + static_cast<int>(p % kColumns) * kCell;
    const int y = 20 + static_cast<int>(p / kColumns) * kCell;
    out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCell - 2 << "\" height=\"" << kCell - 2
        << "\" fill=\"" << look.svg << "\"><title>page " << p << ": " << look.label << "</title></rect>\n";
    if (p % kColumns == 0) out << "<text x=\"2\" y=\"" << y + 12 << "\" font-size=\"10\">" << p << "</text>\n";
  }
  out << "</svg>\n";
  const std::string text = out.str();
  return WriteLocalFile(file, std::vector<std::uint8_t>(text.begin(), text.end()), "map.svg");
}

void RunMap(const MapOptions& options) {
  // Both outputs would mix on the same stream. Checked before the device is opened, so a wrong
  // command line fails without touching the bus.
  if (IsStandardStream(options.svg) && options.device.json) {
    throw UsageFailure("--json and --svg - (standard output) cannot be used together");
  }
  FsDevice fs(options.device);
  fs.RequireFormatted();
  const DeviceMap map = ReadDeviceMap(fs);
  std::map<std::string, std::size_t> fileIndex;
  // The index is the map's size before the insertion, so files number from 0 in the order of
  // `map.files`. A repeated path keeps its first number and leaves no gap.
  for (const std::string& f : map.files) fileIndex.emplace(f, fileIndex.size());
  std::string written;
  // Written before any text or JSON is printed, so a failed write ends the command without a
  // partial listing.
  if (!options.svg.empty()) written = WriteSvg(options.svg, map, fileIndex, "pages of " + fs.Name());
  if (IsStandardStream(options.svg)) return;  // the picture is the output

  if (options.device.json) {
    nlohmann::json pages = nlohmann::json::array();
    // The position in the array is the page number; entries must stay in page order, without
    // skipping free pages.
    for (const PageOwner& owner : map.pages) pages.push_back(LookOf(owner, fileIndex).label);
    nlohmann::json redirections = nlohmann::json::array();
    for (const Redirection& r : map.redirections) redirections.push_back({{"page", r.page}, {"relocated_to", r.target}});
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"pages", pages}, {"redirections", redirections}}));
    return;
  }
  // --no-color can only switch colours off; without it the general output choice decides.
  const bool colors = !options.noColor && ColorsOnStandardOutput();
  std::cout << "pages of " << fs.Name() << '\n';
  for (std::size_t p = 0; p < map.pages.size(); ++p) {
    // Starts a row with its first page number. The line break belongs to the row before, so the
    // first row has none.
    if (p % kColumns == 0) std::cout << (p == 0 ? "" : "\n") << std::setw(5) << p << "  ";
    const Look look = LookOf(map.pages[p], fileIndex);
    if (!colors) {
      std::cout << look.letter << ' ';
    } else {
      std::cout << "\x1b[" << look.terminal << 'm' << look.letter << "\x1b[0m ";
    }
  }
  std::cout << "\n\n  . free  R root  B bitmap  D directory  ! lost\n";
  for (const Redirection& r : map.redirections) {
    std::cout << "  page " << r.page << " is redirected: its content was relocated to page ";
    // Prints the intermediate pages in order before the final one: hops 4 and 7 with target 9 read
    // "page 4, then 7, then 9".
    for (int hop : r.via) std::cout << hop << ", then ";
    std::cout << r.target << '\n';
  }
  // Runs in path order, not index order, so the letters in this legend need not be alphabetical.
  // LookOf gets a made-up owner, which yields the same letter as in the picture.
  for (const auto& [path, index] : fileIndex) {
    const Look look = LookOf({PageUse::File, path}, fileIndex);
    std::cout << "  " << look.letter << ' ' << path << '\n';
  }
  if (!options.svg.empty()) std::cout << "wrote " << written << '\n';
}

}  // namespace

void AddMapCommand(CLI::App& app) {
  // The parser keeps references to these fields and runs the callback after this function has
  // returned; the callback's copy of the shared pointer keeps them alive until then.
  auto options = std::make_shared<MapOptions>();
  CLI::App* command = app.add_subcommand("map", "Show who owns each page of the device's file system");
  // Paths begin with /: never read them as Windows-style options.
  command->allow_windows_style_options(false);
  command->add_option("--svg", options->svg, "also write the picture as SVG to this file (- alone on standard output)");
  command->add_flag("--no-color", options->noColor, "letters without terminal colours (as --color never)");
  AddDeviceOptions(*command, options->device);
  command->callback([options] { RunMap(*options); });
}

}  // namespace vesk::tool
