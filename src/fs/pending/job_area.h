// The job area's page entries, and the sizes of its other parts. A page entry is
// 35 bytes: what an open program job holds for one device page until the job is
// programmed.
//
//   byte 0        status in bits 0..6, the programming mark in bit 7
//   byte 1        packet length (0..29)
//   bytes 2..30   29 data bytes: the packet's data, or page bytes 1..29 of an
//                 add-file page; for a redirection, data byte 0 is the target page
//                 and data byte 1 the commit rank the planner gave it
//   bytes 31..34  add-file mask, little-endian: bit n = page byte n is to be programmed
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/byte_order.h"
#include "dispatch/state_buffer.h"

namespace vesk {

// Sizes of the job area's other parts: the job device's ROM number and the two
// 32-byte page bitmaps before the entries.
namespace job_area {
inline constexpr std::size_t kRomBytes = 8;
inline constexpr std::size_t kBitmapBytes = 32;
inline constexpr unsigned kPages = 256;
static_assert(layout::kJobDevice + kRomBytes == layout::kJobBitmap);
static_assert(layout::kJobBitmap + kBitmapBytes == layout::kCreationBitmap);
static_assert(layout::kCreationBitmap + kBitmapBytes == layout::kPageEntries);
static_assert(layout::kPageEntryCount == kPages);
}  // namespace job_area

namespace entry_layout {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kLength = 1;
inline constexpr std::size_t kData = 2;
inline constexpr std::size_t kDataBytes = 29;
inline constexpr std::size_t kMask = 31;
static_assert(kData + kDataBytes == kMask);
static_assert(kMask + 4 == layout::kPageEntrySize);
}  // namespace entry_layout

// Page entry statuses (bits 0..6 of the status byte).
enum class EntryStatus : std::uint8_t {
  kNone = 0,
  kPacket = 1,        // a packet of the entry's length and data is to be programmed
  kRedirect = 2,      // the page is to be redirected to data byte 0
  kAddFileBytes = 3,  // single add-file bytes (mask) are to be programmed
  kTerminated = 4,    // an add-file page is to be completed as a packet of 29 bytes
};

inline constexpr std::uint8_t kStatusMask = 0x7F;
inline constexpr std::uint8_t kProgrammingMark = 0x80;

class PageEntry {
 public:
  explicit PageEntry(std::uint8_t* bytes) : p_(bytes) {}
  std::uint8_t* bytes() const { return p_; }
  EntryStatus status() const { return static_cast<EntryStatus>(p_[entry_layout::kStatus] & kStatusMask); }
  bool marked() const { return (p_[entry_layout::kStatus] & kProgrammingMark) != 0; }
  // Sets the status and keeps the programming mark.
  void setStatus(EntryStatus s) const {
    p_[entry_layout::kStatus] = static_cast<std::uint8_t>((p_[entry_layout::kStatus] & kProgrammingMark) |
                                                          static_cast<std::uint8_t>(s));
  }
  // Sets the whole status byte: the status with the mark cleared.
  void resetStatus(EntryStatus s) const { p_[entry_layout::kStatus] = static_cast<std::uint8_t>(s); }
  void setMark() const { p_[entry_layout::kStatus] |= kProgrammingMark; }
  std::uint8_t length() const { return p_[entry_layout::kLength]; }
  void setLength(std::uint8_t v) const { p_[entry_layout::kLength] = v; }
  std::uint8_t* data() const { return p_ + entry_layout::kData; }
  std::uint8_t target() const { return p_[entry_layout::kData]; }
  std::uint32_t mask() const { return ReadLe32(p_ + entry_layout::kMask); }
  void setMask(std::uint32_t v) const { WriteLe32(p_ + entry_layout::kMask, v); }

 private:
  std::uint8_t* p_;
};

inline PageEntry EntryOf(const JobArea& job, unsigned page) { return PageEntry(job.pageEntry(page)); }

}  // namespace vesk
