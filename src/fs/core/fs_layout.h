// Byte layouts of the file system (docs/fs-format.md): the on-device packets,
// control entries and directory entries, and the two caller-owned records the
// file calls work on, the handle record and the FileEntry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/state_buffer.h"

namespace vesk::fs {

namespace device_layout {
inline constexpr std::size_t kPageSize = VESK_PAGE_SIZE;
inline constexpr unsigned kStatusPageSize = VESK_STATUS_PAGE_SIZE;
inline constexpr std::uint8_t kMaxPacket = 29;       // data bytes of a one-page packet
inline constexpr std::uint8_t kPayload = 28;         // bytes of a chain packet before its pointer
inline constexpr std::size_t kSlotSize = 7;          // a control entry or a directory entry
inline constexpr std::size_t kMaxBitmapBytes = 32;
inline constexpr std::uint8_t kControlMark0 = 0xAA;
inline constexpr std::uint8_t kControlMark1 = 0x00;
// Root control entry, packet offsets.
inline constexpr std::size_t kRootFlags = 2;
inline constexpr std::uint8_t kLocalBitmapFlag = 0x80;
inline constexpr std::size_t kLocalBitmap = 3;       // 4 bytes
inline constexpr std::size_t kLocalBitmapBytes = 4;
inline constexpr std::size_t kBitmapFilePage = 5;
inline constexpr std::size_t kBitmapFilePackets = 6;
// Sub-directory control entry.
inline constexpr std::size_t kParentName = 2;        // 4 bytes
inline constexpr std::size_t kParentPage = 6;
// Directory entry, slot offsets.
inline constexpr std::size_t kEntryName = 0;
inline constexpr std::size_t kEntryExtension = 4;
inline constexpr std::size_t kEntryStartPage = 5;
inline constexpr std::size_t kEntryPageCount = 6;
inline constexpr std::uint8_t kAttributeFlag = 0x80;
inline constexpr std::uint8_t kExtensionMask = 0x7F;
inline constexpr std::uint8_t kDirectoryExtension = 127;
inline constexpr std::uint8_t kAddFileExtension = 100;
inline constexpr std::uint8_t kSpecialFileKind6 = 101;
inline constexpr std::uint8_t kSpecialFileKind10 = 102;
inline constexpr std::uint8_t kHighestFileExtension = 102;
// A growing add file's raw page: data at positions 1 to 28, the page of the next
// raw page at 29 (0xFF while there is none).
inline constexpr std::uint8_t kAddFileFirstPosition = 1;
inline constexpr std::uint8_t kAddFileLastDataPosition = 28;
inline constexpr std::uint8_t kAddFileLink = 29;
inline constexpr std::uint8_t kNoLink = 0xFF;
// The highest data page up to which the bitmap file is one packet.
inline constexpr std::uint8_t kOnePacketBitmapLimit = 223;
// The highest data page up to which the bitmap fits in the root's control entry.
inline constexpr std::uint8_t kLocalBitmapLimit = 32;
static_assert(kLocalBitmap + kLocalBitmapBytes == kSlotSize);
static_assert(kEntryPageCount + 1 == kSlotSize);
static_assert(kPayload + 1 == kMaxPacket);
}  // namespace device_layout

// Attribute values reported to applications.
inline constexpr std::uint8_t kAttributeNone = 0;
inline constexpr std::uint8_t kAttributeReadOnlyFile = 1;
inline constexpr std::uint8_t kAttributeDirectory = 2;

// The attribute value of an entry from its extension byte.
constexpr std::uint8_t AttributeOf(std::uint8_t extensionByte) {
  if ((extensionByte & device_layout::kAttributeFlag) == 0) return kAttributeNone;
  return (extensionByte & device_layout::kExtensionMask) == device_layout::kDirectoryExtension
             ? kAttributeDirectory
             : kAttributeReadOnlyFile;
}

namespace handle_layout {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kExtension = 4;
inline constexpr std::size_t kStartPage = 5;
inline constexpr std::size_t kPageCount = 6;
inline constexpr std::size_t kAttribute = 7;
inline constexpr std::size_t kEntryPage = 8;
inline constexpr std::size_t kEntryOffset = 9;
inline constexpr std::size_t kOpened = 10;
inline constexpr std::size_t kPreviousPage = 11;
inline constexpr unsigned kCallerHandles = 4;     // records 0..3
inline constexpr unsigned kDirectoryRecord = 4;   // record 4, used by make/remove directory
static_assert(kPreviousPage + 1 == layout::kHandleRecordSize);
static_assert(kDirectoryRecord + 1 == layout::kHandleRecordCount);
// Bytes 0..6 have the layout of a directory entry.
static_assert(kExtension == device_layout::kEntryExtension && kStartPage == device_layout::kEntryStartPage &&
              kPageCount == device_layout::kEntryPageCount);
}  // namespace handle_layout

// View of one 12-byte handle record of a PortStateBlock.
class HandleRecord {
 public:
  explicit HandleRecord(std::uint8_t* bytes) : p_(bytes) {}
  std::uint8_t* bytes() const { return p_; }
  std::uint8_t* name() const { return p_ + handle_layout::kName; }
  bool inUse() const { return p_[handle_layout::kName] != 0; }
  void release() const { p_[handle_layout::kName] = 0; }
  std::uint8_t extension() const { return p_[handle_layout::kExtension]; }
  void setExtension(std::uint8_t v) const { p_[handle_layout::kExtension] = v; }
  std::uint8_t startPage() const { return p_[handle_layout::kStartPage]; }
  void setStartPage(std::uint8_t v) const { p_[handle_layout::kStartPage] = v; }
  std::uint8_t pageCount() const { return p_[handle_layout::kPageCount]; }
  void setPageCount(std::uint8_t v) const { p_[handle_layout::kPageCount] = v; }
  std::uint8_t attribute() const { return p_[handle_layout::kAttribute]; }
  void setAttribute(std::uint8_t v) const { p_[handle_layout::kAttribute] = v; }
  std::uint8_t entryPage() const { return p_[handle_layout::kEntryPage]; }
  void setEntryPage(std::uint8_t v) const { p_[handle_layout::kEntryPage] = v; }
  std::uint8_t entryOffset() const { return p_[handle_layout::kEntryOffset]; }
  void setEntryOffset(std::uint8_t v) const { p_[handle_layout::kEntryOffset] = v; }
  bool opened() const { return p_[handle_layout::kOpened] == 1; }
  void setOpened(bool v) const { p_[handle_layout::kOpened] = v ? 1 : 0; }
  std::uint8_t previousPage() const { return p_[handle_layout::kPreviousPage]; }
  void setPreviousPage(std::uint8_t v) const { p_[handle_layout::kPreviousPage] = v; }

 private:
  std::uint8_t* p_;
};

inline HandleRecord Handle(PortStateBlock port, unsigned index) { return HandleRecord(port.handleRecord(index)); }

namespace file_entry_layout {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kExtension = 4;
inline constexpr std::size_t kStartPage = 5;
inline constexpr std::size_t kPageCount = 6;
inline constexpr std::size_t kAttribute = 7;
inline constexpr std::size_t kBitmap = 8;       // 32 bytes from the listing calls
inline constexpr std::size_t kExtraBytes = 8;   // 8 bytes from LkCreateFile of a special file
inline constexpr std::size_t kSize = 40;
static_assert(kBitmap + device_layout::kMaxBitmapBytes == kSize);
static_assert(kSize == VESK_FILE_ENTRY_SIZE);
}  // namespace file_entry_layout

// View of the caller's 40-byte FileEntry.
class FileEntry {
 public:
  explicit FileEntry(std::uint8_t* bytes) : p_(bytes) {}
  std::uint8_t* bytes() const { return p_; }
  std::uint8_t* name() const { return p_ + file_entry_layout::kName; }
  std::uint8_t extension() const { return p_[file_entry_layout::kExtension]; }
  void setExtension(std::uint8_t v) const { p_[file_entry_layout::kExtension] = v; }
  void setStartPage(std::uint8_t v) const { p_[file_entry_layout::kStartPage] = v; }
  void setPageCount(std::uint8_t v) const { p_[file_entry_layout::kPageCount] = v; }
  void setAttribute(std::uint8_t v) const { p_[file_entry_layout::kAttribute] = v; }
  std::uint8_t* bitmap() const { return p_ + file_entry_layout::kBitmap; }
  std::uint8_t* extraBytes() const { return p_ + file_entry_layout::kExtraBytes; }

 private:
  std::uint8_t* p_;
};

namespace path_entry_layout {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kStartPage = 4;
inline constexpr std::size_t kAttribute = 5;
static_assert(kAttribute + 1 == layout::kDirectoryPathEntrySize);
}  // namespace path_entry_layout

}  // namespace vesk::fs
