// Pieces the memory models share: bounded image access, the CRC accumulators as a
// device computes them, the paged read with CRC-16, and the scratchpad of the
// scratchpad kinds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bus/crc.h"
#include "device_state.h"

namespace vsim {

// A byte of an image; addresses beyond the image read as 0xFF (nothing drives).
inline std::uint8_t ImageByte(const std::vector<std::uint8_t>& image, std::uint32_t address) {
  return address < image.size() ? image[address] : 0xFF;
}

inline std::uint16_t Address(std::uint8_t ta1, std::uint8_t ta2) { return static_cast<std::uint16_t>(ta1 | (ta2 << 8)); }

// The CRC-16 a device sends: one's complement of the CRC, low byte first.
inline std::uint8_t Crc16Low(std::uint16_t crc) { return static_cast<std::uint8_t>(~crc & 0xFF); }
inline std::uint8_t Crc16High(std::uint16_t crc) { return static_cast<std::uint8_t>((~crc >> 8) & 0xFF); }

inline std::uint16_t Crc16Of(std::uint16_t crc, std::uint8_t byte) { return vesk::crc::Crc16Update(crc, byte); }
inline std::uint8_t Crc8Of(std::uint8_t crc, std::uint8_t byte) { return vesk::crc::Crc8Update(crc, byte); }

// The answer to a paged read with CRC-16 (0xA5 of kinds 6, 8 and 10), one byte at a
// time: from the address to the end of each page the data, with counters the
// page's 8 extra bytes, then the CRC-16 of those (the first page's from the
// command and the address bytes on); then the next page, to the end of memory and
// beyond (0xFF). The image is read as each byte is sent.
class PagedCrcRead {
 public:
  struct Out {
    std::uint8_t byte;
    bool crc;  // a CRC byte, subject to the corrupted-CRC fault
  };
  PagedCrcRead(const DeviceMemory& memory, bool withCounter, std::uint8_t command, std::uint8_t ta1, std::uint8_t ta2)
      : memory_(memory),
        withCounter_(withCounter),
        address_(Address(ta1, ta2)),
        crc_(Crc16Of(Crc16Of(Crc16Of(0, command), ta1), ta2)) {}

  Out Next() {
    switch (phase_) {
      case Phase::Data: {
        const std::uint8_t byte = Take(ImageByte(memory_.data, address_));
        page_ = address_ >> 5;
        ++address_;
        if ((address_ & 0x1F) == 0) phase_ = withCounter_ ? Phase::Counter : Phase::CrcLow;
        return {byte, false};
      }
      case Phase::Counter: {
        const std::uint8_t byte = Take(ImageByte(memory_.extra, page_ * 8 + counterIndex_));
        if (++counterIndex_ == 8) {
          counterIndex_ = 0;
          phase_ = Phase::CrcLow;
        }
        return {byte, false};
      }
      case Phase::CrcLow: phase_ = Phase::CrcHigh; return {Crc16Low(crc_), true};
      case Phase::CrcHigh:
      default: {
        const std::uint8_t high = Crc16High(crc_);
        crc_ = 0;
        phase_ = Phase::Data;
        return {high, true};
      }
    }
  }

 private:
  enum class Phase { Data, Counter, CrcLow, CrcHigh };
  std::uint8_t Take(std::uint8_t byte) {
    crc_ = Crc16Of(crc_, byte);
    return byte;
  }

  const DeviceMemory& memory_;
  bool withCounter_;
  std::uint32_t address_;
  std::uint16_t crc_;
  Phase phase_ = Phase::Data;
  std::uint32_t page_ = 0;
  std::uint32_t counterIndex_ = 0;
};

// The 32-byte scratchpad of NVRAM and EEPROM devices with its target address and
// the ending-offset/status byte (E/S): bits 0..4 the offset of the last byte
// written, bit 5 partial byte, bit 6 overflow, bit 7 copy authorised and done.
class Scratchpad {
 public:
  static constexpr std::uint8_t kPartialByte = 0x20;
  static constexpr std::uint8_t kOverflow = 0x40;
  static constexpr std::uint8_t kCopied = 0x80;

  // A write command at address `target`: the following bytes go to the offset
  // target mod 32 onwards.
  void BeginWrite(std::uint16_t target) {
    target_ = target;
    next_ = target & 0x1F;
    status_ = static_cast<std::uint8_t>(target & 0x1F);
    // Until a byte arrives the write is incomplete.
    status_ |= kPartialByte;
  }
  // One byte of a write; false once the scratchpad's end was passed (overflow).
  bool Put(std::uint8_t byte) {
    if (next_ > 31) {
      status_ |= kOverflow;
      return false;
    }
    bytes_[next_] = byte;
    valid_ = true;
    status_ = static_cast<std::uint8_t>((status_ & kOverflow) | next_);
    ++next_;
    return true;
  }
  void Fill(std::uint8_t value) { bytes_.fill(value); }
  void Load(const std::vector<std::uint8_t>& image, std::uint32_t pageStart) {
    for (std::uint32_t i = 0; i < 32; ++i) bytes_[i] = ImageByte(image, pageStart + i);
  }
  // The copy authorisation: the target address and the E/S byte as the device holds them.
  bool Authorised(std::uint16_t target, std::uint8_t endingOffset) const {
    return valid_ && target == target_ && endingOffset == status_;
  }
  // Copies the bytes from the target's offset up to the ending offset into `image`.
  void CopyTo(std::vector<std::uint8_t>& image) {
    const std::uint32_t begin = target_ & 0x1F;
    const std::uint32_t end = status_ & 0x1F;
    const std::uint32_t page = target_ & ~0x1Fu;
    for (std::uint32_t offset = begin; offset <= end; ++offset) {
      if (page + offset < image.size()) image[page + offset] = bytes_[offset];
    }
    status_ |= kCopied;
  }
  void Clear() {
    bytes_.fill(0xFF);
    target_ = 0;
    status_ = 0;
    next_ = 0;
    valid_ = false;
  }

  std::uint16_t target() const { return target_; }
  std::uint8_t status() const { return status_; }
  std::uint8_t byte(std::uint32_t offset) const { return offset < 32 ? bytes_[offset] : 0xFF; }

 private:
  std::array<std::uint8_t, 32> bytes_{};
  std::uint16_t target_ = 0;
  std::uint8_t status_ = 0;
  std::uint32_t next_ = 0;
  bool valid_ = false;  // a write command filled it since power-up or the last copy
};

// The page copy counter kept in the first four extra bytes of a page (kinds 6, 10).
inline void CountPageWrite(std::vector<std::uint8_t>& extra, std::uint32_t page) {
  const std::uint32_t at = page * 8;
  if (at + 4 > extra.size()) return;
  std::uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= std::uint32_t{extra[at + i]} << (8 * i);
  ++count;
  for (int i = 0; i < 4; ++i) extra[at + i] = static_cast<std::uint8_t>(count >> (8 * i));
}

}  // namespace vsim
