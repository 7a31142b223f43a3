/*
 * Drives the file calls against a simulated device and judges the resulting memory with a decoder
 * of its own. A test calls Use first, which adds a device and makes it current; the call wrappers
 * then work on the current device, while Image and SetImage address the one stored in `device`.
 * ReadImage walks such an image from page 0 through bitmap, directories and files. Pages reached
 * and pages marked in use are gathered separately and compared at the end.
 */
#include "fs/fs_fixture.h"

#include <algorithm>
#include <functional>

#include "bus/crc.h"
#include "fs/core/page_cache.h"

namespace vesk::testing {

namespace {

constexpr int kPage = 32;

// The four name bytes have no terminator, so the length is fixed and only trailing spaces go: "LOG
// " gives "LOG".
std::string Trimmed(const std::uint8_t* name) {
  std::string text(reinterpret_cast<const char*>(name), 4);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Walks one image once: state_ gathers results and is not cleared, so a reader serves a single
// Read. The image and the bitmap are not copied and must outlive the reader.
class ImageReader {
 public:
  ImageReader(const Octets& image, int kind, const Octets* bitmap = nullptr)
      : image_(image), kind_(kind), pages_(static_cast<int>(image.size()) / kPage), givenBitmap_(bitmap) {}

  // The comparison waits for Run because both page sets are complete only then. A page in use but
  // not reached leaves the image valid and is counted by leaked().
  ImageState Read() {
    state_.valid = Run();
    if (state_.valid) {
      for (int page : state_.reachable) {
        if (!state_.inUse.count(page)) return Fail("page " + std::to_string(page) + " reachable but free");
      }
    }
    return state_;
  }

 private:
  ImageState Fail(const std::string& why) {
    state_.valid = false;
    state_.problem = why;
    return state_;
  }
  // Keeps the first reason and returns false, so that a check can report and leave in one
  // statement.
  bool Problem(const std::string& why) {
    if (state_.problem.empty()) state_.problem = why;
    return false;
  }
  // Page 0 is accepted only as the very first visit. Refusing a page seen before catches loops and
  // shared pages, and it also bounds the chain walks, since each step uses up one page of a finite
  // device.
  bool Visit(int page) {
    if (page <= 0 && !state_.reachable.empty()) return Problem("pointer to page 0");
    if (page >= pages_) return Problem("page " + std::to_string(page) + " beyond the device");
    if (!state_.reachable.insert(page).second) return Problem("page " + std::to_string(page) + " reached twice");
    return true;
  }
  bool Packet(int page, Octets& data) {
    const PagePacket p = PacketAt(image_, page);
    if (!p.ok) return Problem("bad packet at page " + std::to_string(page));
    data = p.data;
    return true;
  }

  // The bitmap must be decoded into inUse before Directory runs, because AddFile consults it to
  // tell a real link from a half-programmed one.
  bool Run() {
    Octets root;
    if (!Visit(0) || !Packet(0, root)) return false;
    const int n = (pages_ + 7) / 8;
    if (root.size() < 8 || root[0] != 0xAA || root[1] != 0x00) return Problem("root without control entry");
    std::vector<std::uint8_t> bitmap(32, 0);
    if (givenBitmap_ != nullptr) {
      // EPROM devices keep the bitmap in status memory.
      std::copy(givenBitmap_->begin(), givenBitmap_->end(), bitmap.begin());
    } else if (root[2] & 0x80) {
      // The root has room for four bitmap bytes, enough for 32 pages; a 16-page device uses bytes
      // 3 and 4.
      for (int i = 0; i < std::min(n, 4); ++i) bitmap[static_cast<std::size_t>(i)] = root[3 + static_cast<std::size_t>(i)];
    } else {
      int page = root[5];
      // A packet carries 28 bitmap bytes beside its pointer, which covers 28 * 8 = 224 pages.
      const int packets = pages_ > 224 ? 2 : 1;
      if (root[6] != packets) return Problem("bitmap packet count");
      int at = 0;
      for (int k = 0; k < packets; ++k) {
        Octets data;
        if (!Visit(page) || !Packet(page, data)) return false;
        // The pointer byte is included: 64 pages give 9, and 256 pages give 29 and then 32 - 27 =
        // 5.
        const int expected = packets == 1 ? n + 1 : (k == 0 ? 29 : n - 27);
        if (static_cast<int>(data.size()) != expected) return Problem("bitmap packet length");
        std::copy(data.begin(), data.end() - 1, bitmap.begin() + at);
        at += static_cast<int>(data.size()) - 1;
        page = data.back();
        if ((k + 1 < packets) != (page != 0)) return Problem("bitmap pointer");
      }
    }
    for (int p = 0; p < pages_; ++p) {
      // Lowest bit first: page 12 is bit 4 of byte 1.
      if (bitmap[static_cast<std::size_t>(p / 8)] >> (p % 8) & 1) state_.inUse.insert(p);
    }
    return Directory(0, root, "", "ROOT", 0);
  }

  // Checks one directory and recurses into those below it. `first` is its first page, 0 for the
  // root, whose control entry Run has already checked. `packet` is taken by value because the loop
  // replaces it with each following packet of the chain.
  bool Directory(int first, Octets packet, const std::string& path, const std::string& parentName, int parentPage) {
    if (first != 0) {
      if (packet.size() < 8 || packet[0] != 0xAA || packet[1] != 0) return Problem("directory without control entry");
      // Bytes 2 to 5 name the parent and byte 6 gives its page, so /LOGS must hold ROOT and 0.
      if (Trimmed(packet.data() + 2) != parentName || packet[6] != parentPage) return Problem("parent of " + path);
    }
    int page = first;
    bool firstPacket = true;
    for (;;) {
      // Whole seven-byte entries plus the pointer: 8, 15, 22 and 29 are the lengths that pass.
      if (packet.size() < 8 || (packet.size() - 1) % 7 != 0) return Problem("directory packet length at " + std::to_string(page));
      const std::size_t start = firstPacket ? 7 : 0;
      if (!firstPacket && packet.size() == 1) return Problem("empty directory packet");
      // An entry holds the name in bytes 0 to 3, the extension in 4 with the attribute flag as its
      // top bit, the start page in 5 and the page count in 6. The bound keeps the pointer byte
      // out.
      for (std::size_t o = start; o + 7 <= packet.size() - 1; o += 7) {
        const std::uint8_t* e = packet.data() + o;
        const std::string name = Trimmed(e);
        const int extension = e[4] & 0x7F;
        if (extension == 127) {
          const std::string child = path + "/" + name;
          state_.directories.insert(child);
          state_.attributes[child] = e[4] >> 7;
          Octets sub;
          if (!Visit(e[5]) || !Packet(e[5], sub)) return false;
          // The child must name this directory as its parent. Below the root that is the last
          // element of `path`: for /A/B it is A, with A's page in `first`.
          if (!Directory(e[5], sub, child, first == 0 ? "ROOT" : Trimmed(packetNameOf(path)), first)) return false;
        } else {
          const std::string child = path + "/" + name + "." + std::to_string(extension);
          state_.attributes[child] = e[4] >> 7;
          Octets content;
          // A page count of 0 marks an add file not yet terminated, whose pages have no CRC to
          // check. With a count it is read as an ordinary chain of packets.
          const bool growing = extension == 100 && e[6] == 0;
          if (growing ? !AddFile(e[5], content) : !File(e[5], e[6], content)) return false;
          if (growing) state_.growing.insert(child);
          state_.files[child] = content;
        }
      }
      const int next = packet.back();
      if (next == 0) return true;
      if (!Visit(next) || !Packet(next, packet)) return false;
      page = next;
      firstPacket = false;
    }
  }

  // The name of the directory a path ends in, as a control entry stores it.
  const std::uint8_t* packetNameOf(const std::string& path) {
    // The result points into name_ and holds only until the next call; Trimmed copies it at once.
    name_.assign(4, ' ');
    const std::string last = path.substr(path.rfind('/') + 1);
    std::copy(last.begin(), last.end(), name_.begin());
    return reinterpret_cast<const std::uint8_t*>(name_.data());
  }

  bool File(int start, int count, Octets& content) {
    int page = start;
    int packets = 0;
    for (;;) {
      Octets data;
      if (!Visit(page) || !Packet(page, data)) return false;
      if (data.empty()) return Problem("empty file packet");
      ++packets;
      const int next = data.back();
      // Only the last packet may be short: 57 bytes must lie as 29, 29 and 2.
      if (next != 0 && data.size() != 29) return Problem("short packet inside a chain");
      content.insert(content.end(), data.begin(), data.end() - 1);
      if (next == 0) break;
      page = next;
    }
    if (packets != count) return Problem("page count of a file");
    return true;
  }

  // An add file that can still grow: raw pages, bytes 1..28 data, byte 29 the link.
  bool AddFile(int start, Octets& content) {
    int page = start;
    for (;;) {
      if (!Visit(page)) return false;
      const std::size_t at = static_cast<std::size_t>(page) * kPage;
      // A page being completed as a 29-byte packet (a termination under way: its length
      // byte is programmed first, the CRC last) holds the same bytes at the same positions;
      // a device that programs a few bits a pulse shows the length byte on its way from
      // 0xFF to 29 (every bit of 29 still set).
      const bool completed = image_[at] != 0xFF && (image_[at] & 29) == 29;
      // Without a CRC only the form can be checked: the length byte and both CRC bytes must still
      // be erased.
      if (!completed && (image_[at] != 0xFF || image_[at + 30] != 0xFF || image_[at + 31] != 0xFF)) {
        return Problem("add-file page form");
      }
      // All 28 bytes are taken because a raw page records no length, so unwritten ones come along
      // too.
      content.insert(content.end(), image_.begin() + static_cast<long>(at) + 1, image_.begin() + static_cast<long>(at) + 29);
      // A link beyond the device or to a free page ends the chain as 0xFF does: a page
      // is marked in use before it is linked, so such a link was cut off on its way
      // from 0xFF to its page.
      const int next = image_[at + 29];
      if (next == 0xFF || next == 0 || next >= pages_ || !state_.inUse.count(next)) return true;
      page = next;
    }
  }

  const Octets& image_;
  int kind_;
  int pages_;
  const Octets* givenBitmap_;
  ImageState state_;
  std::string name_;
};

}  // namespace

// Longer names are cut to four characters without an error.
Octets Entry(const std::string& name, int extension) {
  Octets entry(40, 0);
  for (std::size_t i = 0; i < 4; ++i) entry[i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
  entry[4] = static_cast<std::uint8_t>(extension);
  return entry;
}

// Values wrap at 256. As 13 is odd, a value returns only after 256 bytes, and the same position
// one packet on differs by 28 * 13 mod 256 = 108, so swapped packets show.
Octets Pattern(int count, int seed) {
  Octets bytes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13 + seed * 7 + 1);
  return bytes;
}

int ImageState::leaked() const {
  int count = 0;
  for (int page : inUse) count += reachable.count(page) ? 0 : 1;
  return count;
}

// Page numbers and leaks are left out, so the same tree stored on other pages compares equal. An
// invalid image equals nothing, not even itself.
bool ImageState::SameTree(const ImageState& other) const {
  return valid && other.valid && files == other.files && directories == other.directories &&
         attributes == other.attributes && growing == other.growing;
}

PagePacket PacketAt(const Octets& image, int page) {
  PagePacket packet;
  const std::size_t at = static_cast<std::size_t>(page) * kPage;
  if (at + kPage > image.size()) return packet;
  const int length = image[at];
  // One length byte, 29 data bytes and two CRC bytes fill the page. A larger length, such as 0xFF
  // on an erased page, would place the CRC outside it.
  if (length > 29) return packet;
  const std::uint16_t crc = crc::Crc16(image.data() + at, static_cast<std::size_t>(length) + 1, static_cast<std::uint16_t>(page));
  // The CRC follows the data directly, inverted and low byte first: with 15 data bytes it lies at
  // offsets 16 and 17.
  const std::uint16_t stored = static_cast<std::uint16_t>(image[at + 1 + length] | (image[at + 2 + length] << 8));
  if (static_cast<std::uint16_t>(~crc) != stored) return packet;
  packet.ok = true;
  packet.data.assign(image.begin() + static_cast<long>(at) + 1, image.begin() + static_cast<long>(at) + 1 + length);
  return packet;
}

// The caller must keep the data to 29 bytes and the page inside the image. Length and data go in
// first because the CRC is computed from the image itself; bytes after the CRC keep their old
// values.
void SetPacket(Octets& image, int page, const Octets& data) {
  const std::size_t at = static_cast<std::size_t>(page) * kPage;
  image[at] = static_cast<std::uint8_t>(data.size());
  std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(at) + 1);
  const std::uint16_t crc =
      static_cast<std::uint16_t>(~crc::Crc16(image.data() + at, data.size() + 1, static_cast<std::uint16_t>(page)));
  image[at + 1 + data.size()] = static_cast<std::uint8_t>(crc);
  image[at + 2 + data.size()] = static_cast<std::uint8_t>(crc >> 8);
}

ImageState ReadImage(const Octets& image, int kind) { return ImageReader(image, kind).Read(); }

ImageState ReadImageWithBitmap(const Octets& image, int kind, const Octets& bitmap) {
  return ImageReader(image, kind, &bitmap).Read();
}

void FileSystemTest::SetUp() { ASSERT_TRUE(bus.Start()); }

int FileSystemTest::Use(const FsFamily& f, std::uint64_t serial) {
  family = f;
  device = bus.AddDevice(f.family, serial);
  MakeCurrent(device);
  // Reset last, so that the traffic of selecting the device does not count against the test.
  bus.ResetCounters();
  return device;
}

// Leaves `device` alone, so Image and SetImage still address the device that Use added last. A
// failed ASSERT leaves only this function, and Use still returns its index.
void FileSystemTest::MakeCurrent(int index) {
  const auto rom = bus.DeviceRom(index);
  std::vector<short> elements(rom.begin(), rom.end());
  ASSERT_EQ(LkRom(s(), b(), elements.data()), 1);
}

Octets FileSystemTest::Image(int area) {
  const auto size = reinterpret_cast<VsimMemorySizeFunction>(bus.DriverEntry("VsimMemorySize"));
  const auto read = reinterpret_cast<VsimReadMemoryFunction>(bus.DriverEntry("VsimReadMemory"));
  const int length = size(bus.portNumber(), device, area);
  Octets bytes(static_cast<std::size_t>(std::max(length, 0)));
  EXPECT_EQ(read(bus.portNumber(), device, area, 0, bytes.data(), length), length);
  return bytes;
}

void FileSystemTest::SetImage(const Octets& image, int area) {
  const auto write = reinterpret_cast<VsimWriteMemoryFunction>(bus.DriverEntry("VsimWriteMemory"));
  ASSERT_EQ(write(bus.portNumber(), device, area, 0, image.data(), static_cast<int>(image.size())),
            static_cast<int>(image.size()));
}

std::uint64_t FileSystemTest::Slots() {
  const VsimCounters c = bus.Counters();
  return c.slots_normal + c.slots_overdrive + c.resets_normal + c.resets_overdrive;
}

std::uint64_t FileSystemTest::Resets() {
  const VsimCounters c = bus.Counters();
  return c.resets_normal + c.resets_overdrive;
}

int FileSystemTest::RefusedFlips(std::uint64_t slots, const std::function<bool(std::uint64_t slot)>& read) {
  int refused = 0;
  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    // A page answered from the cache could spare the bus the read, and the flip would then test
    // nothing.
    fs::ResetPageCache();
    VsimFault fault{};
    fault.kind = VSIM_FAULT_FLIP_SLOT;
    fault.value = static_cast<int>(slot);
    bus.SetFault(fault);
    const bool wasRefused = read(slot);
    bus.ClearFaults();
    if (wasRefused) ++refused;
    // HasFailure covers the whole test, so a failure from before this call also ends the loop,
    // after one slot.
    if (::testing::Test::HasFailure()) break;
  }
  return refused;
}

// Returns the code of whichever call failed, or else the result of the write. The handle is closed
// here only when the write fails.
short FileSystemTest::Put(const std::string& name, int extension, const Octets& data) {
  Octets entry = Entry(name, extension);
  short allowance = 0;
  const short h = LkCreateFile(s(), b(), &allowance, entry.data());
  if (h < 0) return h;
  Octets copy = data;
  const short r = LkWriteFile(s(), b(), h, copy.data(), static_cast<short>(copy.size()));
  if (r < 0) LkCloseFile(s(), b(), h);
  return r;
}

short FileSystemTest::Get(const std::string& name, int extension, Octets* data) {
  Octets entry = Entry(name, extension);
  const short h = LkOpenFile(s(), b(), entry.data());
  if (h < 0) return h;
  // More than any file can hold: 256 pages of 28 bytes are 7168.
  Octets buffer(8000, 0);
  const short r = LkReadFile(s(), b(), h, buffer.data(), static_cast<short>(buffer.size()));
  LkCloseFile(s(), b(), h);
  // On a failure the caller's octets stay as they were.
  if (r >= 0) data->assign(buffer.begin(), buffer.begin() + r);
  return r;
}

short FileSystemTest::Remove(const std::string& name, int extension) {
  Octets entry = Entry(name, extension);
  return LkDeleteFile(s(), b(), entry.data());
}

short FileSystemTest::MakeDir(const std::string& name) {
  Octets entry = Entry(name, 127);
  return LkDirectoryMR(s(), b(), VESK_DIRECTORY_MAKE, reinterpret_cast<char*>(entry.data()));
}

short FileSystemTest::RemoveDir(const std::string& name) {
  Octets entry = Entry(name, 127);
  return LkDirectoryMR(s(), b(), VESK_DIRECTORY_REMOVE, reinterpret_cast<char*>(entry.data()));
}

short FileSystemTest::ChangeDir(const std::vector<std::string>& elements, bool relative) {
  // Two leading bytes, the element count and the root or relative mark, then four space-padded
  // bytes for each element. {"LOGS"} becomes 1, a backslash and LOGS.
  Octets path(2 + 4 * elements.size(), ' ');
  path[0] = static_cast<std::uint8_t>(elements.size());
  path[1] = relative ? '.' : '\\';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (std::size_t c = 0; c < elements[i].size() && c < 4; ++c) path[2 + 4 * i + c] = static_cast<std::uint8_t>(elements[i][c]);
  }
  return LkChangeDirectory(s(), b(), VESK_DIRECTORY_SET, path.data());
}

short FileSystemTest::SetAttribute(const std::string& name, int extension, int attribute) {
  Octets entry = Entry(name, extension);
  return LkAttribute(s(), b(), static_cast<short>(attribute), entry.data());
}

short FileSystemTest::Rename(const std::string& name, int extension, const std::string& newName, int newExtension) {
  Octets entry = Entry(name, extension);
  const short h = LkOpenFile(s(), b(), entry.data());
  if (h < 0) return h;
  Octets target = Entry(newName, newExtension);
  const short r = LkReNameFile(s(), b(), h, target.data());
  LkCloseFile(s(), b(), h);
  return r;
}

std::vector<std::string> FileSystemTest::List() {
  std::vector<std::string> names;
  Octets entry(40, 0);
  short r = LkFirstFile(s(), b(), entry.data());
  // A positive result brings an entry, 0 ends the listing. The guard stops one that never ends;
  // 256 pages of at most four entries stay well below 2000.
  for (int guard = 0; guard < 2000 && r > 0; ++guard) {
    const std::string name = Trimmed(entry.data());
    names.push_back(entry[4] == 127 ? name + "/" : name + "." + std::to_string(entry[4]));
    r = LkNextFile(s(), b(), entry.data());
  }
  // A failure part way drops the names gathered so far, so a partial listing cannot pass for a
  // whole one.
  if (r < 0) return {"error " + std::to_string(r)};
  return names;
}

}  // namespace vesk::testing
