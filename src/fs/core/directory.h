// Directory chains: a bounded walk packet by packet, the lookup of a name, and the
// entry at a listing position.
#pragma once

#include <array>
#include <cstdint>

#include "fs/core/bitmap.h"
#include "fs/core/fs_layout.h"
#include "fs/core/port_check.h"

namespace vesk::fs {

// Walks a directory's chain of packets from its first page. Each step reads one
// packet (with retries) and checks its form; a chain longer than the device has
// pages, a pointer beyond the device, an empty packet or a packet of the wrong form
// is damage (VESK_FS_DAMAGED), so that no cycle can hang a walk.
class DirectoryWalk {
 public:
  DirectoryWalk(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t firstPage);

  // VESK_OK with the next packet at hand; VESK_NONE past the last packet; negative on
  // a failed read or damage.
  short Next();

  std::uint8_t* packet() { return packet_.data(); }
  short length() const { return length_; }
  std::uint8_t page() const { return page_; }            // the page the chain names (redirections not applied)
  std::uint8_t previousPage() const { return previous_; }  // the page before it in the chain
  bool firstPacket() const { return visited_ == 1; }
  std::uint8_t continuation() const { return packet_[static_cast<std::size_t>(length_ - 1)]; }
  unsigned firstSlot() const;
  unsigned entries() const;

 private:
  std::int32_t session_;
  std::uint8_t* stateBuffer_;
  const DeviceSpec& spec_;
  std::array<std::uint8_t, device_layout::kMaxPacket> packet_{};
  short length_ = 0;
  std::uint8_t next_;
  std::uint8_t page_ = 0;
  std::uint8_t previous_ = 0;
  unsigned visited_ = 0;
  bool done_ = false;
};

// Looks the record's name and extension (bits 0..6) up in the directory that starts at
// `directoryPage`, and fills the record's extension, start page, page count,
// attribute, entry page, entry offset and previous page. The page that holds the
// entry; VESK_FS_NOT_FOUND; VESK_FS_DAMAGED; read errors.
short FindEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t directoryPage,
                HandleRecord record);

// The index-th entry (1, 2, ...) of the current directory into the FileEntry, with
// a fresh copy of the bitmap; the page that holds it. VESK_FS_NOT_FOUND past the last
// entry, with the bitmap copied all the same (a failed bitmap read then leaves bytes
// 8 to 39 as they were), and for an entry whose name begins with the zero byte in
// the root's first packet (page 0), which ends the listing there; such an entry in
// any other packet is delivered with its name as stored. VESK_FS_DAMAGED; read
// errors.
short EntryByIndex(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, int index,
                   FileEntry out);

// The page where a new entry of the directory goes: the first page of its chain that
// is not full or has no successor.
short LastDirectoryPage(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                        std::uint8_t directoryPage);

}  // namespace vesk::fs
