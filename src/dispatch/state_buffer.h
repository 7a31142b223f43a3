// The caller-owned StateBuffer: byte layout, views and the port-block lookup.
//
//   byte 0        program-job flag (1 = a job is open for the job area's device)
//   bytes 1..2    magic 0x5AA5 once initialised
//   bytes 3..34   16 port slots (port type, port number); both 0xFF = free
//   bytes 35..    16 PortStateBlocks of 154 bytes, block i for slot i
//   bytes 2499..  job area of 9032 bytes (only with program jobs)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dispatch/byte_order.h"
#include "dispatch/vesk32.h"

namespace vesk {

// A ROM number as the bus carries it: byte 0 the family code, bytes 1 to 6 the
// serial number, byte 7 the CRC-8 of bytes 0 to 6.
using RomNumber = std::array<std::uint8_t, 8>;

namespace layout {
inline constexpr std::size_t kProgramJobFlag = 0;
inline constexpr std::size_t kMagic = 1;
inline constexpr std::uint16_t kMagicValue = 0x5AA5;
inline constexpr std::size_t kPortSlots = 3;
inline constexpr std::size_t kPortSlotCount = 16;
inline constexpr std::size_t kPortBlocks = 35;
inline constexpr std::size_t kPortBlockSize = 154;
inline constexpr std::size_t kJobArea = 2499;
inline constexpr std::size_t kJobAreaSize = 9032;
static_assert(kPortSlots + 2 * kPortSlotCount == kPortBlocks);
static_assert(kPortBlocks + kPortSlotCount * kPortBlockSize == kJobArea);
static_assert(kJobArea == VESK_STATE_BUFFER_SIZE);
static_assert(kJobArea + kJobAreaSize == VESK_STATE_BUFFER_SIZE_WITH_JOBS);

// PortStateBlock offsets.
inline constexpr std::size_t kLastDiscrepancy = 0;
inline constexpr std::size_t kRunningCrc8 = 1;
inline constexpr std::size_t kRunningCrc16 = 2;
inline constexpr std::size_t kRomNumber = 4;
inline constexpr std::size_t kLastFamilyDiscrepancy = 12;
inline constexpr std::size_t kAutoOverdrive = 13;
inline constexpr std::size_t kLastDevice = 14;
inline constexpr std::size_t kListingPosition = 15;
inline constexpr std::size_t kHandleRecords = 16;
inline constexpr std::size_t kHandleRecordSize = 12;
inline constexpr std::size_t kHandleRecordCount = 5;
inline constexpr std::size_t kDirectoryDepth = 76;
inline constexpr std::size_t kDirectoryPath = 77;
inline constexpr std::size_t kDirectoryPathEntrySize = 6;
inline constexpr std::size_t kDirectoryPathEntries = 10;
inline constexpr std::size_t kPathDevice = 137;
inline constexpr std::size_t kInternalCall = 145;
inline constexpr std::size_t kChainCurrentPage = 146;
inline constexpr std::size_t kLastReadPage = 147;
inline constexpr std::uint8_t kNoReadStream = 0xFF;  // last-read page: no read stream open
inline constexpr std::size_t kChainBytesGathered = 148;
inline constexpr std::size_t kChunkIndex = 150;
inline constexpr std::size_t kReserved = 151;
inline constexpr std::size_t kChainRetriesLeft = 152;
inline constexpr std::size_t kSequentialRead = 153;
static_assert(kHandleRecords + kHandleRecordCount * kHandleRecordSize == kDirectoryDepth);
static_assert(kDirectoryPath + kDirectoryPathEntries * kDirectoryPathEntrySize == kPathDevice);
static_assert(kSequentialRead + 1 == kPortBlockSize);

// Job area offsets (from the start of the job area).
inline constexpr std::size_t kJobDevice = 0;
inline constexpr std::size_t kJobBitmap = 8;
inline constexpr std::size_t kCreationBitmap = 40;
inline constexpr std::size_t kPageEntries = 72;
inline constexpr std::size_t kPageEntrySize = 35;
inline constexpr std::size_t kPageEntryCount = 256;
static_assert(kPageEntries + kPageEntryCount * kPageEntrySize == kJobAreaSize);

// Search-state record (LkSearchState).
inline constexpr std::size_t kSearchStateRom = VESK_SEARCH_STATE_ROM;
inline constexpr std::size_t kSearchStateLastDiscrepancy = VESK_SEARCH_STATE_LAST_DISCREPANCY;
inline constexpr std::size_t kSearchStateLastFamilyDiscrepancy = VESK_SEARCH_STATE_LAST_FAMILY_DISCREPANCY;
inline constexpr std::size_t kSearchStateLastDevice = VESK_SEARCH_STATE_LAST_DEVICE;
static_assert(kSearchStateLastDevice + 1 == VESK_SEARCH_STATE_SIZE);
}  // namespace layout

// View of one PortStateBlock (154 bytes inside a StateBuffer). A default view is
// "no block"; test it before use.
class PortStateBlock {
 public:
  PortStateBlock() = default;
  explicit PortStateBlock(std::uint8_t* bytes) : p_(bytes) {}
  explicit operator bool() const { return p_ != nullptr; }
  std::uint8_t* bytes() const { return p_; }

  std::uint8_t lastDiscrepancy() const { return p_[layout::kLastDiscrepancy]; }
  void setLastDiscrepancy(std::uint8_t v) const { p_[layout::kLastDiscrepancy] = v; }
  std::uint8_t runningCrc8() const { return p_[layout::kRunningCrc8]; }
  void setRunningCrc8(std::uint8_t v) const { p_[layout::kRunningCrc8] = v; }
  std::uint16_t runningCrc16() const { return ReadLe16(p_ + layout::kRunningCrc16); }
  void setRunningCrc16(std::uint16_t v) const { WriteLe16(p_ + layout::kRunningCrc16, v); }
  // The current device's ROM number, 8 bytes.
  std::uint8_t* rom() const { return p_ + layout::kRomNumber; }
  std::uint8_t lastFamilyDiscrepancy() const { return p_[layout::kLastFamilyDiscrepancy]; }
  void setLastFamilyDiscrepancy(std::uint8_t v) const { p_[layout::kLastFamilyDiscrepancy] = v; }
  std::uint8_t autoOverdrive() const { return p_[layout::kAutoOverdrive]; }
  void setAutoOverdrive(std::uint8_t v) const { p_[layout::kAutoOverdrive] = v; }
  std::uint8_t lastDevice() const { return p_[layout::kLastDevice]; }
  void setLastDevice(std::uint8_t v) const { p_[layout::kLastDevice] = v; }
  std::uint8_t listingPosition() const { return p_[layout::kListingPosition]; }
  void setListingPosition(std::uint8_t v) const { p_[layout::kListingPosition] = v; }
  // Handle record h (0..4), 12 bytes.
  std::uint8_t* handleRecord(unsigned h) const {
    return p_ + layout::kHandleRecords + layout::kHandleRecordSize * h;
  }
  std::uint8_t directoryDepth() const { return p_[layout::kDirectoryDepth]; }
  void setDirectoryDepth(std::uint8_t v) const { p_[layout::kDirectoryDepth] = v; }
  std::uint8_t* directoryPathEntry(unsigned i) const {
    return p_ + layout::kDirectoryPath + layout::kDirectoryPathEntrySize * i;
  }
  std::uint8_t* pathDevice() const { return p_ + layout::kPathDevice; }
  std::uint8_t internalCall() const { return p_[layout::kInternalCall]; }
  void setInternalCall(std::uint8_t v) const { p_[layout::kInternalCall] = v; }
  std::uint8_t chainCurrentPage() const { return p_[layout::kChainCurrentPage]; }
  void setChainCurrentPage(std::uint8_t v) const { p_[layout::kChainCurrentPage] = v; }
  std::uint8_t lastReadPage() const { return p_[layout::kLastReadPage]; }
  void setLastReadPage(std::uint8_t v) const { p_[layout::kLastReadPage] = v; }
  // Every reset and selection on the port ends the device's read stream: the next
  // packet read sends its own reset and command.
  void endReadStream() const { setLastReadPage(layout::kNoReadStream); }
  std::uint16_t chainBytesGathered() const { return ReadLe16(p_ + layout::kChainBytesGathered); }
  void setChainBytesGathered(std::uint16_t v) const { WriteLe16(p_ + layout::kChainBytesGathered, v); }
  std::uint8_t chunkIndex() const { return p_[layout::kChunkIndex]; }
  void setChunkIndex(std::uint8_t v) const { p_[layout::kChunkIndex] = v; }
  std::int8_t chainRetriesLeft() const { return static_cast<std::int8_t>(p_[layout::kChainRetriesLeft]); }
  void setChainRetriesLeft(std::int8_t v) const {
    p_[layout::kChainRetriesLeft] = static_cast<std::uint8_t>(v);
  }
  std::uint8_t sequentialRead() const { return p_[layout::kSequentialRead]; }
  void setSequentialRead(std::uint8_t v) const { p_[layout::kSequentialRead] = v; }

 private:
  std::uint8_t* p_ = nullptr;
};

// View of the job area (9032 bytes at StateBuffer byte 2499).
class JobArea {
 public:
  JobArea() = default;
  explicit JobArea(std::uint8_t* bytes) : p_(bytes) {}
  explicit operator bool() const { return p_ != nullptr; }
  std::uint8_t* bytes() const { return p_; }
  std::uint8_t* jobDevice() const { return p_ + layout::kJobDevice; }
  std::uint8_t* jobBitmap() const { return p_ + layout::kJobBitmap; }
  std::uint8_t* creationBitmap() const { return p_ + layout::kCreationBitmap; }
  std::uint8_t* pageEntry(unsigned page) const {
    return p_ + layout::kPageEntries + layout::kPageEntrySize * page;
  }

 private:
  std::uint8_t* p_ = nullptr;
};

// Program-job flag of a StateBuffer (byte 0): 1 = a job is open.
inline bool ProgramJobOpen(const std::uint8_t* stateBuffer) {
  return stateBuffer[layout::kProgramJobFlag] == 1;
}
inline void SetProgramJobFlag(std::uint8_t* stateBuffer, std::uint8_t v) {
  stateBuffer[layout::kProgramJobFlag] = v;
}

// Finds the session's PortStateBlock in the buffer, initialising the buffer when its
// magic is missing and claiming a free port slot on first use. No block when the
// buffer is null or all 16 slots belong to other ports.
PortStateBlock GetPortBlock(std::int32_t session, std::uint8_t* stateBuffer);
// The buffer itself (the session is not looked at).
std::uint8_t* GetStateBuffer(std::int32_t session, std::uint8_t* stateBuffer);
// The job area at byte 2499, or none for a null buffer.
JobArea GetJobArea(std::int32_t session, std::uint8_t* stateBuffer);

}  // namespace vesk
