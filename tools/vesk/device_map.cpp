/*
 * Builds the page ownership map by comparing two views of the device: the bitmap of pages in use,
 * and the pages reached from the root directory. Read loads the bitmap, then Walk goes through the
 * directories while Chain and AddFileChain claim each page they pass. Redirections met by Packet
 * are gathered on the way and applied after the walk. Only then can a page that is in use but
 * unclaimed be called Lost. Damage found on the way ends the reading with a ToolFailure.
 */
#include "device_map.h"

#include <array>
#include <functional>
#include <set>

#include "fs/core/fs_layout.h"
#include "memory_kinds.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

namespace on_device = fs::device_layout;

constexpr int kMaxPacket = on_device::kMaxPacket;

class MapReader {
 public:
  // Pages start as Free, which until the end of Read means only that nothing has claimed them yet.
  explicit MapReader(FsDevice& device) : device_(device) {
    map_.pages.resize(static_cast<std::size_t>(device.device().family.pageCount));
  }

  DeviceMap Read() {
    const std::vector<std::uint8_t> root = Packet(0);
    // The size is tested first, so the mark, flag and bitmap bytes are looked at only in a packet
    // longer than one slot.
    if (root.size() < on_device::kSlotSize + 1 || root[0] != on_device::kControlMark0 || root[1] != on_device::kControlMark1) {
      throw ToolFailure(device_.Name() + ": no file system (page 0 holds no root directory); vesk format makes one");
    }
    // Zeroed at full length: a local bitmap or a short bitmap file fills only the front, and the
    // remaining bits read as not in use.
    std::vector<std::uint8_t> bitmap(on_device::kMaxBitmapBytes, 0);
    if (IsEpromKind(device_.device().family.memoryKind)) {
      EpromBitmap(bitmap);
    } else if (root[on_device::kRootFlags] & on_device::kLocalBitmapFlag) {
      const auto local = root.begin() + on_device::kLocalBitmap;
      std::copy(local, local + on_device::kLocalBitmapBytes, bitmap.begin());
    } else {
      ReadBitmapFile(root[on_device::kBitmapFilePage], bitmap);
    }
    Claim(0, PageUse::Root, "/");
    Walk({}, 0);
    // A relocated page's content lives at the end of its redirection chain.
    for (const Redirection& r : map_.redirections) {
      // Owners are known only after the walk, and this must come before the Lost check, or a
      // redirection's target marked in use would be counted as Lost.
      map_.pages[static_cast<std::size_t>(r.target)] = map_.pages[static_cast<std::size_t>(r.page)];
      for (int hop : r.via) map_.pages[static_cast<std::size_t>(hop)] = map_.pages[static_cast<std::size_t>(r.page)];
    }
    for (std::size_t p = 0; p < map_.pages.size(); ++p) {
      // The lowest bit of a byte is its first page: page 13 is bit 5 of byte 1. A page that is
      // claimed keeps its owner whatever its bit says.
      const bool inUse = (bitmap[p / 8] >> (p % 8) & 1) != 0;
      if (inUse && map_.pages[p].use == PageUse::Free) map_.pages[p].use = PageUse::Lost;
    }
    return map_;
  }

 private:
  // The packet a page names, following EPROM redirections (each one recorded).
  std::vector<std::uint8_t> Packet(int page) {
    std::array<unsigned char, kMaxPacket + 3> buffer{};
    short r = LkReadPacket(device_.handle(), device_.stateBuffer(), static_cast<short>(page), buffer.data(), kMaxPacket);
    Redirection redirection{page, page, {}};
    // On a redirection the first buffer byte is the page to read next. If page 5 leads to 9 and 9
    // to 12, the record is page 5, target 12, via 9. The step limit ends a redirection that goes
    // round in a circle.
    for (std::size_t steps = 0; r == VESK_BUS_REDIRECTED && steps <= map_.pages.size(); ++steps) {
      const int target = buffer[0];
      if (target >= static_cast<int>(map_.pages.size())) break;
      if (redirection.target != page) redirection.via.push_back(redirection.target);
      redirection.target = target;
      r = LkReadPacket(device_.handle(), device_.stateBuffer(), static_cast<short>(target), buffer.data(), kMaxPacket);
    }
    // The root packet is read by both Read and Walk; seen_ keeps its redirection from being
    // recorded twice.
    if (redirection.target != page && seen_.insert(page).second) map_.redirections.push_back(redirection);
    if (r < 0) throw ToolFailure(device_.Name() + ": page " + std::to_string(page) + " holds no readable packet (result " +
                                 std::to_string(r) + "); the file system is damaged");
    // A result that is not negative is the packet's length, so the unused end of the buffer is
    // dropped.
    return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + r);
  }

  void Claim(int page, PageUse use, const std::string& path) {
    if (page < 0 || page >= static_cast<int>(map_.pages.size())) {
      throw ToolFailure(device_.Name() + ": a chain runs beyond the device; the file system is damaged");
    }
    // This also stops a chain that returns to itself: with 3, 4, 3 the second claim of page 3
    // throws. Page 0 is exempt from the test.
    if (map_.pages[static_cast<std::size_t>(page)].use != PageUse::Free && page != 0) {
      throw ToolFailure(device_.Name() + ": page " + std::to_string(page) + " belongs to two chains; the file system is damaged");
    }
    map_.pages[static_cast<std::size_t>(page)] = {use, path};
  }

  // Follows a chain from its first page, claiming each page; `visit` sees each packet.
  void Chain(int first, PageUse use, const std::string& path,
             const std::function<void(const std::vector<std::uint8_t>&)>& visit = {}) {
    int page = first;
    for (std::size_t steps = 0; page != 0; ++steps) {
      if (steps > map_.pages.size()) throw ToolFailure(device_.Name() + ": a chain never ends; the file system is damaged");
      if (!(use == PageUse::Directory && page == 0)) Claim(page, use, path);
      const std::vector<std::uint8_t> packet = Packet(page);
      // Must precede back(), which needs at least one byte.
      if (packet.empty()) throw ToolFailure(device_.Name() + ": an empty packet in a chain; the file system is damaged");
      if (visit) visit(packet);
      // The last byte of a packet is the link to the next page, and 0 ends the chain. A first page
      // of 0 therefore claims nothing.
      page = packet.back();
    }
  }

  // EPROM devices keep the bitmap in status memory; the listing delivers it.
  void EpromBitmap(std::vector<std::uint8_t>& bitmap) {
    // Enters the root so that the first entry can be listed without depending on a directory
    // entered earlier.
    device_.Enter({}, "/");
    std::array<unsigned char, VESK_FILE_ENTRY_SIZE> entry{};
    const short r = LkFirstFile(device_.handle(), device_.stateBuffer(), entry.data());
    device_.Check(r, "reading the page bitmap");
    const std::uint8_t* listed = fs::FileEntry(entry.data()).bitmap();
    std::copy(listed, listed + on_device::kMaxBitmapBytes, bitmap.begin());
  }

  // An add file that can still grow: raw pages linked by their byte 29.
  void AddFileChain(int first, const std::string& path) {
    int page = first;
    // Either kNoLink or 0 ends the chain. The pages are read with LkExtendedReadPage instead of
    // Packet, so no redirections are recorded here.
    for (std::size_t steps = 0; page != on_device::kNoLink && page != 0; ++steps) {
      if (steps > map_.pages.size()) throw ToolFailure(device_.Name() + ": a chain never ends; the file system is damaged");
      Claim(page, PageUse::File, path);
      std::array<unsigned char, 40> image{};
      const short r = LkExtendedReadPage(device_.handle(), device_.stateBuffer(), static_cast<short>(page), image.data(),
                                         VESK_PAGE_DATA);
      // A shorter read might not include the link byte, so the chain could not be followed.
      if (r < VESK_PAGE_SIZE) throw ToolFailure(device_.Name() + ": page " + std::to_string(page) + " of " + path + " is unreadable");
      page = image[on_device::kAddFileLink];
    }
  }

  void ReadBitmapFile(int first, std::vector<std::uint8_t>& bitmap) {
    std::size_t at = 0;
    Chain(first, PageUse::Bitmap, "", [&](const std::vector<std::uint8_t>& packet) {
      // Leaves out each packet's last byte, the link: a packet of 29 bytes adds 28 to the bitmap.
      // The position carries on across packets, and bytes beyond the bitmap's size are ignored.
      for (std::size_t i = 0; i + 1 < packet.size() && at < bitmap.size(); ++i) bitmap[at++] = packet[i];
    });
  }

  void Walk(const std::vector<FsName>& directories, int firstPage) {
    device_.Enter(directories, JoinPath(directories));
    // The whole listing is taken before any recursion, because a nested Walk enters another
    // directory.
    const std::vector<ListedEntry> entries = device_.List();
    if (firstPage != 0) {
      Chain(firstPage, PageUse::Directory, JoinPath(directories));
    } else {
      // The root's own continuation pages.
      const std::vector<std::uint8_t> root = Packet(0);
      // A first page of 0 stands for the root. Read has already claimed page 0, so only the pages
      // after it are followed.
      if (root.back() != 0) Chain(root.back(), PageUse::Directory, "/");
    }
    for (const ListedEntry& e : entries) {
      if (e.IsDirectory()) {
        std::vector<FsName> child = directories;
        child.push_back(e.name);
        // The child claims its own directory pages before going into its entries, so a directory
        // that leads back to a claimed page ends in a failure rather than endless recursion.
        Walk(child, e.startPage);
      } else {
        // The prefix is empty at the root, so the path there begins with a single slash.
        const std::string path = (directories.empty() ? std::string() : JoinPath(directories)) + "/" +
                                 EntryText(e.name.data(), e.extension);
        map_.files.push_back(path);
        // A page count of 0 marks the add files whose pages are linked raw; other files, add files
        // with a count included, are followed as packets.
        if (e.extension == on_device::kAddFileExtension && e.pageCount == 0) {
          AddFileChain(e.startPage, path);
        } else {
          Chain(e.startPage, PageUse::File, path);
        }
      }
    }
  }

  FsDevice& device_;
  DeviceMap map_;
  std::set<int> seen_;  // pages whose redirection is recorded
};

}  // namespace

int DeviceMap::Count(PageUse use) const {
  int count = 0;
  for (const PageOwner& owner : pages) count += owner.use == use ? 1 : 0;
  return count;
}

// Each call uses a new MapReader, so the map is read from the device again and no claims carry
// over.
DeviceMap ReadDeviceMap(FsDevice& device) { return MapReader(device).Read(); }

}  // namespace vesk::tool
