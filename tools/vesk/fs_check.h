// The check of a whole file system (vesk fsck), on an image of the device read once:
// every page of data memory in one read (and on EPROM each page's redirection with
// it), so that a full device costs one pass over its pages. docs/fs-format.md lays out
// what is checked:
//
//  - the root (page 0) and every directory: packets whose CRC holds, lengths of
//    7 x slots + 1, a first packet that begins with the control entry;
//  - every chain (directories, files, the bitmap file): pointers within the device,
//    no cycle, a page count in the entry that matches the chain;
//  - add files of EPROM devices: their raw pages linked by byte 29;
//  - EPROM redirections: chains of redirections that end on the device, without a
//    cycle, at a page marked in use;
//  - pages reached by two owners (cross-links), pages reached that the bitmap calls
//    free, and pages marked in use that nothing reaches (leaks, as a power loss during
//    a write or a delete leaves them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::tool {

struct FsImage {
  int pageCount = 0;
  int memoryKind = 0;
  std::vector<std::uint8_t> data;       // pageCount x 32 bytes
  std::vector<int> redirectedTo;        // per page: the page it is redirected to, or -1
  std::optional<std::vector<std::uint8_t>> epromBitmap;  // EPROM: the bitmap as the library reads it (1 = in use)
};

enum class FindingKind {
  NotFormatted,  // page 0 is blank
  Damaged,       // a packet, directory, chain or redirection breaks the format
  CrossLink,     // a page reached from two owners
  MarkedFree,    // a page in use by the file system that the bitmap calls free
  Leak,          // a page marked in use that nothing reaches
};

struct Finding {
  FindingKind kind;
  int page = -1;      // the page concerned, or -1
  std::string what;   // a sentence: "page 7 of /LOGS/TEMP.1: the CRC does not hold"
  bool repairable = false;  // marked free or leaked: the bitmap can be mended
};

struct CheckReport {
  std::vector<Finding> findings;
  std::vector<std::string> owners;    // per page: "/LOGS/TEMP.1", "root", "bitmap", "" (free)
  std::vector<bool> bitmap;           // as the device has it (empty when unreadable)
  std::vector<bool> reached;          // pages the walk reached
  bool walkComplete = false;          // every directory and chain was readable to its end
  int directories = 0;
  int files = 0;
  bool Clean() const { return findings.empty(); }
};

CheckReport CheckFileSystem(const FsImage& image);

// The bitmap a repair writes: every reached page in use, and (only when the walk was
// complete, so that no unread file can own them) leaked pages free.
std::vector<bool> RepairedBitmap(const CheckReport& report);

// Where the device keeps its bitmap, for the repair: in the root's control entry or
// in the bitmap file (its pages, in order), as the image says.
struct BitmapPlace {
  bool local = false;
  std::vector<int> filePages;
};
std::optional<BitmapPlace> BitmapPlaceOf(const FsImage& image);

// The packet payload (length byte excluded, CRC excluded) at a page of the image, when
// the page holds a valid packet: what a repair rewrites.
std::optional<std::vector<std::uint8_t>> PacketAt(const FsImage& image, int page);

}  // namespace vesk::tool
