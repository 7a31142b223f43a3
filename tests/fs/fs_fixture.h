// The file system on the simulated bus: a device of one family made current, the
// file calls wrapped for tests, and an independent reader of the device image that
// checks it against the on-device format (docs/fs-format.md) without the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dispatch/vesk32.h"
#include "support/simulated_bus.h"

namespace vesk::testing {

using Octets = std::vector<std::uint8_t>;

struct FsFamily {
  const char* label;
  int family;
  int kind;
  int pages;
};
inline constexpr FsFamily kNvram16 = {"Nvram16", 0x04, 1, 16};
inline constexpr FsFamily kNvram64 = {"Nvram64", 0x0A, 1, 64};
inline constexpr FsFamily kNvram256 = {"Nvram256", 0x0C, 1, 256};
inline constexpr FsFamily kOnePage = {"OnePageEeprom", 0x14, 5, 1};
inline constexpr FsFamily kExtraBytes = {"ExtraBytes16", 0x1A, 6, 16};
inline constexpr FsFamily kEeprom = {"Eeprom16", 0x23, 7, 16};
inline constexpr FsFamily kLogger = {"Logger16", 0x21, 8, 16};
inline constexpr FsFamily kErased = {"ErasedScratchpad16", 0x18, 10, 16};

// A FileEntry for a name of up to four characters (padded with spaces).
Octets Entry(const std::string& name, int extension);

// What the image reader found: every file and directory by its path ("/LOGS/TEMP.1",
// directories without an extension), the contents of the files, and the pages.
struct ImageState {
  bool valid = false;
  std::string problem;                       // why the image is not a sound file system
  std::map<std::string, Octets> files;       // path -> contents
  std::set<std::string> directories;         // paths of sub-directories
  std::map<std::string, int> attributes;     // path -> attribute flag (0/1)
  std::set<std::string> growing;             // add files not yet terminated (EPROM)
  std::set<int> reachable;                   // pages reached from the root
  std::set<int> inUse;                       // pages the bitmap marks in use
  int leaked() const;                        // in use, not reachable
  bool SameTree(const ImageState& other) const;
};

// Reads a device image (page count × 32 bytes) as the format describes it; checks
// every packet's CRC, directory form, chain form, that every reachable page is
// reached once and is in use. Leaked pages (in use, unreachable) are counted, not
// refused.
ImageState ReadImage(const Octets& image, int kind);
// The same with the page bitmap given (32 bytes), for devices that keep it outside
// data memory.
ImageState ReadImageWithBitmap(const Octets& image, int kind, const Octets& bitmap);

// The packet of one page of an image: its data, or nullopt-like empty with ok false.
struct PagePacket {
  bool ok = false;
  Octets data;
};
PagePacket PacketAt(const Octets& image, int page);
// Puts a one-page packet (at most 29 data bytes) with its page-seeded CRC into an
// image.
void SetPacket(Octets& image, int page, const Octets& data);

// Members are public so that table-driven cases can run operations on the fixture.
class FileSystemTest : public ::testing::Test {
 public:
  void SetUp() override;

  // Adds a device of the family and makes it current; returns its index.
  int Use(const FsFamily& family, std::uint64_t serial = 0x5150);
  void MakeCurrent(int device);
  int s() { return bus.session(); }
  unsigned char* b() { return bus.stateBuffer(); }

  Octets Image(int area = VSIM_AREA_DATA);
  void SetImage(const Octets& image, int area = VSIM_AREA_DATA);
  ImageState State() { return ReadImage(Image(), family.kind); }
  std::uint64_t Slots();  // slots and resets together, at both speeds
  std::uint64_t Resets();
  // Runs `read` once for each of the first `slots` slots with that slot's bit flipped
  // (the page cache emptied first, the fault cleared after), stopping at the first failed check; `read` answers whether
  // the read refused the flipped bytes, and checks by itself that a read it accepted
  // gave the true result. Returns how many flips were refused.
  int RefusedFlips(std::uint64_t slots, const std::function<bool(std::uint64_t slot)>& read);

  // The file calls in the current directory.
  short Format() { return LkFormat(s(), b()); }
  short Put(const std::string& name, int extension, const Octets& data);
  short Get(const std::string& name, int extension, Octets* data);
  short Remove(const std::string& name, int extension);
  short MakeDir(const std::string& name);
  short RemoveDir(const std::string& name);
  short ChangeDir(const std::vector<std::string>& elements, bool relative = false);
  short SetAttribute(const std::string& name, int extension, int attribute);
  short Rename(const std::string& name, int extension, const std::string& newName, int newExtension);
  // The listing of the current directory as "NAME.EXT" (directories "NAME/"), or the
  // first failure as a one-element list "error N".
  std::vector<std::string> List();

  SimulatedBus bus;
  FsFamily family{};
  int device = -1;
};

Octets Pattern(int count, int seed);

}  // namespace vesk::testing
