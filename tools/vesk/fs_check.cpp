/*
 * Walks a file system image from its root down and compares the pages it reaches with the bitmap.
 * Run reads the root packet, then the bitmap, then descends through the directories; packet chains
 * go through Chain, which claims pages for an owner in report_ and gives up at the first break. A
 * break lowers complete_, and Finish uses that flag to decide whether an unreached page may be
 * freed. The functions after the class work without a Checker: RepairedBitmap turns a report into
 * the bitmap to write, while PacketAt and BitmapPlaceOf read the image directly.
 */
#include "fs_check.h"

#include <set>

#include "bus/crc.h"
#include "fs/core/fs_layout.h"
#include "fs_paths.h"
#include "memory_kinds.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// The on-device format as the library lays it out: a change there changes the check.
constexpr int kPageBytes = static_cast<int>(fs::device_layout::kPageSize);
constexpr int kMaxPacket = fs::device_layout::kMaxPacket;
constexpr int kCrc16Residue = crc::kCrc16Residue;  // a CRC-16 run over data and its stored complement
constexpr int kDirectoryExtension = fs::device_layout::kDirectoryExtension;
constexpr int kAddFileExtension = fs::device_layout::kAddFileExtension;
constexpr int kAddFileLink = fs::device_layout::kAddFileLink;
constexpr int kDeepestDirectory = 10;

// The page is not range-checked here, so callers must pass one from 0 to pageCount - 1. With
// 32-byte pages, page 3 begins at byte 96.
const std::uint8_t* PageBytes(const FsImage& image, int page) { return image.data.data() + page * kPageBytes; }

// The page that holds page p's content: the end of its redirection chain, or -1
// (with the reason) when the chain loops or leaves the device.
int HoldingPage(const FsImage& image, int page, std::string* reason) {
  int at = page;
  // A chain without a cycle passes through at most pageCount pages, so pageCount + 1 steps find
  // its end, and running out of them proves a cycle. With page 3 redirected to 7 and 7 not
  // redirected, the second step returns 7.
  for (int steps = 0; steps <= image.pageCount; ++steps) {
    const int next = image.redirectedTo.empty() ? -1 : image.redirectedTo[static_cast<std::size_t>(at)];
    if (next < 0) return at;
    if (next >= image.pageCount) {
      if (reason) *reason = "page " + std::to_string(at) + " is redirected beyond the device (to " + std::to_string(next) + ")";
      return -1;
    }
    at = next;
  }
  if (reason) *reason = "the redirections from page " + std::to_string(page) + " form a cycle";
  return -1;
}

// A page holds a length byte, that many payload bytes and two CRC bytes; only the payload is
// returned. The page number goes into the CRC, so a redirected packet has to be checked under the
// page it lies on, not the page that was asked for.
std::optional<std::vector<std::uint8_t>> PacketOnPage(const FsImage& image, int holding) {
  const std::uint8_t* bytes = PageBytes(image, holding);
  const int length = bytes[0];
  // The length byte comes from the device, so it is bounded before the CRC run takes length + 3
  // bytes from the page.
  if (length > kMaxPacket) return std::nullopt;
  if (LkCRC(static_cast<short>(length + 3), const_cast<std::uint8_t*>(bytes), static_cast<short>(holding), VESK_CRC16) !=
      kCrc16Residue) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(bytes + 1, bytes + 1 + length);
}

// Bits count from the lowest of each byte: page 10 is bit 2 of byte 1. A page beyond the bytes
// given reads as free.
bool BitOf(const std::vector<std::uint8_t>& bytes, int page) {
  return static_cast<std::size_t>(page / 8) < bytes.size() && (bytes[static_cast<std::size_t>(page / 8)] >> (page % 8) & 1) != 0;
}

// Blank means one value throughout, 00 or FF. A page filled with another repeated byte, such as
// AA, is not blank and goes on to the packet checks.
bool Blank(const FsImage& image, int page) {
  const std::uint8_t* bytes = PageBytes(image, page);
  for (int i = 1; i < kPageBytes; ++i) {
    if (bytes[i] != bytes[0]) return false;
  }
  return bytes[0] == 0x00 || bytes[0] == 0xFF;
}

// Claims and findings pile up in report_, so one object serves one Run. It holds the image by
// reference, and the image must outlive it.
class Checker {
 public:
  explicit Checker(const FsImage& image) : image_(image) {
    report_.owners.assign(static_cast<std::size_t>(image.pageCount), "");
    report_.reached.assign(static_cast<std::size_t>(image.pageCount), false);
  }

  CheckReport Run() {
    if (image_.pageCount == 0) return report_;
    // A blank page 0 that is redirected has its root elsewhere, so only an unredirected one counts
    // as not formatted.
    if (Blank(image_, 0) && (image_.redirectedTo.empty() || image_.redirectedTo[0] < 0)) {
      report_.findings.push_back({FindingKind::NotFormatted, 0, "not formatted (vesk format makes one)", false});
      return report_;
    }
    // Starts as true and is only ever lowered: one unreadable chain or directory is enough to keep
    // leaked pages from being freed.
    complete_ = true;
    std::string reason;
    const int holding = HoldingPage(image_, 0, &reason);
    const std::optional<std::vector<std::uint8_t>> root = holding < 0 ? std::nullopt : PacketOnPage(image_, holding);
    // Eight bytes are the least a root can have: the seven of the control entry and the pointer.
    // The size is tested before the first two bytes are read.
    if (!root || root->size() < 8 || (*root)[0] != 0xAA || (*root)[1] != 0x00) {
      Damage(0, holding < 0 ? "the root directory: " + reason
                : root      ? "page 0 holds no root directory (it does not begin with AA 00)"
                            : "page 0 holds no valid packet (its CRC does not hold): the root directory is lost");
      complete_ = false;
      return Finish();
    }
    // The bitmap comes before the directories, so its pages already have an owner when a file's
    // chain runs into them, and the cross-link is found on the file's side.
    ReadBitmap(*root);
    Directory({}, 0, {});
    return Finish();
  }

 private:
  void Damage(int page, const std::string& what) { report_.findings.push_back({FindingKind::Damaged, page, what, false}); }

  // The packet that page `page` names (following redirections), or nothing with the
  // reason; `owner` names the page in the reason.
  std::optional<std::vector<std::uint8_t>> Packet(int page, const std::string& owner, std::string* reason) {
    std::string why;
    const int holding = HoldingPage(image_, page, &why);
    if (holding < 0) {
      *reason = "page " + std::to_string(page) + " of " + owner + ": " + why;
      return std::nullopt;
    }
    // The pages a redirection passes through hold the content too: they are in use.
    for (int at = page; at != holding; at = image_.redirectedTo[static_cast<std::size_t>(at)]) {
      if (at != page) Claim(at, owner);
    }
    if (holding != page) Claim(holding, owner);
    std::optional<std::vector<std::uint8_t>> packet = PacketOnPage(image_, holding);
    if (!packet) {
      *reason = "page " + std::to_string(page) + " of " + owner + ": no valid packet (its CRC does not hold)" +
                (holding != page ? " at page " + std::to_string(holding) + ", where it is redirected" : "");
    }
    return packet;
  }

  // Records that `owner` uses the page; false (with a finding) when another did.
  bool Claim(int page, const std::string& owner) {
    std::string& current = report_.owners[static_cast<std::size_t>(page)];
    // The first owner keeps the page. A second claim by the same owner passes, so this test does
    // not notice a chain that returns to its own pages; Chain and AddFile keep a set of pages for
    // that.
    if (!current.empty() && current != owner) {
      report_.findings.push_back({FindingKind::CrossLink, page,
                                  "page " + std::to_string(page) + " is reached from " + current + " and from " + owner +
                                      " (a cross-link)",
                                  false});
      return false;
    }
    current = owner;
    report_.reached[static_cast<std::size_t>(page)] = true;
    return true;
  }

  // Walks a chain from `first`, claiming each page for `owner`; `visit` sees each
  // packet. Returns the number of packets, or -1 when the chain breaks.
  template <typename Visit>
  int Chain(int first, const std::string& owner, Visit visit) {
    std::set<int> seen;
    int page = first;
    int packets = 0;
    while (true) {
      // The range is tested before the page is used as an index, both for the first page and for
      // each pointer read from the device.
      if (page < 0 || page >= image_.pageCount) {
        Damage(page, owner + ": a pointer names page " + std::to_string(page) + ", beyond the device's " +
                         std::to_string(image_.pageCount) + " pages");
        return -1;
      }
      if (!seen.insert(page).second) {
        Damage(page, owner + ": the chain comes back to page " + std::to_string(page) + " (a cycle)");
        return -1;
      }
      // Claim has recorded the cross-link, so no second finding is added. Stopping here also keeps
      // two chains that share a tail from both walking it.
      if (!Claim(page, owner)) return -1;
      std::string reason;
      const std::optional<std::vector<std::uint8_t>> packet = Packet(page, owner, &reason);
      if (!packet) {
        Damage(page, reason);
        return -1;
      }
      // An empty payload has no last byte, and the pointer is read from there below.
      if (packet->empty()) {
        Damage(page, owner + ": page " + std::to_string(page) + " holds an empty packet, without a pointer");
        return -1;
      }
      ++packets;
      // A visitor that returns false has reported its own finding.
      if (!visit(page, *packet, packets)) return -1;
      // The last payload byte names the next page. Page 0 belongs to the root, so 0 can serve as
      // the end mark: pages 5, 9 and 12 in a chain carry the pointers 9, 12 and 0, and 3 is
      // returned.
      page = packet->back();
      if (page == 0) return packets;
    }
  }

  void ReadBitmap(const std::vector<std::uint8_t>& root) {
    // Rounds up to whole bytes: 20 pages need 3 bytes, 256 need 32.
    const std::size_t bytes = static_cast<std::size_t>((image_.pageCount + 7) / 8);
    std::vector<std::uint8_t> bitmap;
    // The bitmap is taken from one of three places: the EPROM bitmap in the image, bytes 3 to 6 of
    // the root when the top bit of byte 2 is set, or else a chain that starts at the page in byte
    // 5 with its packet count in byte 6.
    if (image_.epromBitmap) {
      bitmap = *image_.epromBitmap;
    } else if (root[2] & 0x80) {
      bitmap.assign(root.begin() + 3, root.begin() + 7);
      // A local bitmap holds pages 0 to 31; a page beyond counts as in use.
      if (bitmap.size() < bytes) bitmap.resize(bytes, 0xFF);
    } else {
      const int expected = root[6];
      const int packets = Chain(root[5], "the page bitmap", [&](int, const std::vector<std::uint8_t>& packet, int) {
        // The last byte of each packet is the chain pointer and must stay out of the bitmap, or
        // the bits after it would shift by eight pages.
        bitmap.insert(bitmap.end(), packet.begin(), packet.end() - 1);
        return true;
      });
      if (packets < 0) {
        complete_ = false;
        return;
      }
      // A wrong count is reported, but the walk still counts as complete because the chain was
      // read to its end.
      if (packets != expected) {
        Damage(root[5], "the page bitmap has " + std::to_string(packets) + " packets; the root says " +
                            std::to_string(expected));
      }
    }
    if (bitmap.size() < bytes) {
      Damage(0, "the page bitmap holds " + std::to_string(bitmap.size()) + " bytes, not " + std::to_string(bytes));
      complete_ = false;
      return;
    }
    // The report's bitmap is filled only here, after the length test. On the earlier returns it
    // stays empty, which tells Finish to skip the comparison.
    report_.bitmap.resize(static_cast<std::size_t>(image_.pageCount));
    for (int p = 0; p < image_.pageCount; ++p) report_.bitmap[static_cast<std::size_t>(p)] = BitOf(bitmap, p);
  }

  // Ancestors are passed by value, so the set holds the first pages on the way down to this
  // directory and not those of its siblings. A child that starts at one of them is a loop.
  void Directory(const std::vector<FsName>& path, int first, std::set<int> ancestors) {
    const std::string name = path.empty() ? "the root directory" : "directory " + JoinPath(path);
    if (!ancestors.insert(first).second) {
      Damage(first, name + " contains itself (a directory loop)");
      complete_ = false;
      return;
    }
    if (static_cast<int>(path.size()) > kDeepestDirectory) {
      Damage(first, name + " lies deeper than 10 levels");
      complete_ = false;
      return;
    }
    ++report_.directories;
    struct Child {
      FsName name;
      int extension;
      int start;
      int count;
    };
    // Children are gathered first and followed after the chain has ended, so the directory's own
    // pages are claimed before those below it. When the chain breaks, none of its children are
    // visited.
    std::vector<Child> children;
    const int packets = Chain(first, path.empty() ? "the root directory" : JoinPath(path),
                              [&](int page, const std::vector<std::uint8_t>& packet, int index) {
      if (index == 1 && (packet.size() < 8 || packet[0] != 0xAA || packet[1] != 0x00)) {
        Damage(page, name + ": its first packet does not begin with the control entry AA 00");
        return false;
      }
      // Slots take 7 bytes and the pointer one: 29 bytes make 4 slots, 8 bytes make one. The
      // second test refuses a packet that holds only a pointer.
      if ((packet.size() - 1) % 7 != 0 || packet.size() < 8) {
        Damage(page, name + ": page " + std::to_string(page) + " holds a packet of " + std::to_string(packet.size()) +
                         " bytes, not 7 x slots + 1");
        return false;
      }
      // Slot 0 of the first packet is the control entry, not a child; later packets use all their
      // slots.
      for (std::size_t slot = index == 1 ? 1 : 0; slot < (packet.size() - 1) / 7; ++slot) {
        const std::uint8_t* s = packet.data() + slot * 7;
        // Bytes 0 to 3 are the name, the low seven bits of byte 4 the extension, byte 5 the start
        // page and byte 6 the page count. The top bit of byte 4 is masked off so that it cannot
        // disturb the extension comparisons.
        children.push_back({{s[0], s[1], s[2], s[3]}, s[4] & 0x7F, s[5], s[6]});
      }
      return true;
    });
    if (packets < 0) {
      complete_ = false;
      return;
    }
    const std::string prefix = path.empty() ? "" : JoinPath(path);
    for (const Child& child : children) {
      if (child.extension == kDirectoryExtension) {
        std::vector<FsName> below = path;
        below.push_back(child.name);
        // Page 0 holds the root, so no entry may start there. The siblings are still checked after
        // a bad entry.
        if (child.start <= 0 || child.start >= image_.pageCount) {
          Damage(child.start, "directory " + JoinPath(below) + " starts at page " + std::to_string(child.start) +
                                  ", outside the device");
          complete_ = false;
          continue;
        }
        Directory(below, child.start, ancestors);
        continue;
      }
      const std::string file = prefix + "/" + EntryText(child.name.data(), child.extension);
      ++report_.files;
      if (child.start <= 0 || child.start >= image_.pageCount) {
        Damage(child.start, file + " starts at page " + std::to_string(child.start) + ", outside the device");
        complete_ = false;
        continue;
      }
      // A count of 0 marks the add file that is linked by raw pages; with another count it is
      // walked as an ordinary packet chain.
      if (child.extension == kAddFileExtension && child.count == 0 && IsEpromKind(image_.memoryKind)) {
        AddFile(child.start, file);
        continue;
      }
      const int length = Chain(child.start, file, [](int, const std::vector<std::uint8_t>&, int) { return true; });
      if (length < 0) {
        complete_ = false;
      } else if (length != child.count) {
        Damage(child.start, file + ": its chain has " + std::to_string(length) + " packets; its entry says " +
                                std::to_string(child.count));
      }
    }
  }

  // An add file that can still grow: raw pages linked by byte 29 (0xFF: the end).
  void AddFile(int first, const std::string& file) {
    std::set<int> seen;
    for (int page = first; page != 0xFF && page != 0;) {
      if (page >= image_.pageCount) return;  // readers end the chain there as well
      if (!seen.insert(page).second) {
        Damage(page, file + ": its pages come back to page " + std::to_string(page) + " (a cycle)");
        complete_ = false;
        return;
      }
      Claim(page, file);
      // When the redirections break, the link is read from the page itself, so the walk can go on
      // without a holding page.
      const int holding = HoldingPage(image_, page, nullptr);
      page = PageBytes(image_, holding < 0 ? page : holding)[kAddFileLink];
    }
  }

  CheckReport Finish() {
    report_.walkComplete = complete_;
    // Without a readable bitmap there is nothing to compare the reached pages with.
    if (report_.bitmap.empty()) return report_;
    for (int p = 0; p < image_.pageCount; ++p) {
      const bool used = report_.bitmap[static_cast<std::size_t>(p)];
      const bool reached = report_.reached[static_cast<std::size_t>(p)] || p == 0;
      if (reached && !used) {
        report_.findings.push_back({FindingKind::MarkedFree, p,
                                    "page " + std::to_string(p) + " of " +
                                        (report_.owners[static_cast<std::size_t>(p)].empty() ? std::string("the root")
                                                                                              : report_.owners[static_cast<std::size_t>(p)]) +
                                        " is marked free in the bitmap",
                                    true});
      }
      if (!reached && used) {
        // Repairable only after a complete walk: a page that seems leaked may belong to a file the
        // walk could not read.
        report_.findings.push_back({FindingKind::Leak, p,
                                    "page " + std::to_string(p) + " is marked in use, but nothing reaches it (a leak)",
                                    complete_});
      }
    }
    // EPROM: a redirection whose target the bitmap calls free.
    for (int p = 0; p < image_.pageCount && !image_.redirectedTo.empty(); ++p) {
      const int target = image_.redirectedTo[static_cast<std::size_t>(p)];
      if (target >= 0 && target < image_.pageCount && !report_.bitmap[static_cast<std::size_t>(target)]) {
        Damage(target, "page " + std::to_string(p) + " is redirected to page " + std::to_string(target) +
                           ", which the bitmap calls free");
      }
    }
    return report_;
  }

  const FsImage& image_;
  CheckReport report_;
  bool complete_ = false;
};

}  // namespace

CheckReport CheckFileSystem(const FsImage& image) { return Checker(image).Run(); }

std::vector<bool> RepairedBitmap(const CheckReport& report) {
  std::vector<bool> bitmap = report.bitmap;
  for (std::size_t p = 0; p < bitmap.size(); ++p) {
    // Reached pages are set even after an incomplete walk, since marking a page in use loses
    // nothing. An unreached page marked in use is cleared after a complete walk and otherwise
    // keeps its bit. An empty bitmap stays empty.
    if (report.reached[p] || p == 0) bitmap[p] = true;
    else if (report.walkComplete) bitmap[p] = false;
  }
  return bitmap;
}

// Redirections are not followed here: the packet has to lie on the page given.
std::optional<std::vector<std::uint8_t>> PacketAt(const FsImage& image, int page) {
  if (page < 0 || page >= image.pageCount) return std::nullopt;
  return PacketOnPage(image, page);
}

std::optional<BitmapPlace> BitmapPlaceOf(const FsImage& image) {
  const std::optional<std::vector<std::uint8_t>> root = PacketAt(image, 0);
  if (!root || root->size() < 8) return std::nullopt;
  BitmapPlace place;
  if ((*root)[2] & 0x80) {
    place.local = true;
    return place;
  }
  int page = (*root)[5];
  // The count in the root bounds the loop, so a cycle in the chain cannot keep it running. An
  // unreadable page gives no result at all rather than a partial list.
  for (int i = 0; i < (*root)[6] && page > 0 && page < image.pageCount; ++i) {
    place.filePages.push_back(page);
    const std::optional<std::vector<std::uint8_t>> packet = PacketAt(image, page);
    if (!packet || packet->empty()) return std::nullopt;
    page = packet->back();
  }
  return place;
}

}  // namespace vesk::tool
