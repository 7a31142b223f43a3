// Memory kinds 2, 3 and 4: one-time-programmable memory with status memory.
// Kind 2 answers with CRC-8, kinds 3 and 4 with the one's complement of the CRC-16
// (low byte first). "CRC of the header" below is the CRC of the command and the two
// address bytes; page CRCs start from 0.
//
//   0xF0 TA1 TA2        read memory: CRC of the header, then the data from the address
//                       to the end of memory (no further CRC)
//   0xC3 TA1 TA2        kind 2: CRC-8 of the header, then from the address to the end
//                       of each 32-byte page the data and their CRC-8
//   0xA5 TA1 TA2        kinds 3, 4: for each page the redirection byte and its CRC-16
//                       (the first page's from the header on), then the data from the
//                       address to the end of the page and their CRC-16
//   0xAA TA1 TA2        read status memory: kind 2 CRC-8 of the header, then per
//                       8-byte status page the bytes and their CRC-8; kinds 3, 4 per
//                       status page the bytes and the CRC-16 (the first page's from
//                       the header on)
//   0x0F TA1 TA2 byte   program data memory; 0x55 TA1 TA2 byte programs status memory.
//                       The device answers with the CRC of the command, address and
//                       byte, then waits: a program pulse clears in the addressed byte
//                       every bit that the byte sent has at 0 (bits never go from 0 to
//                       1); the next byte read gives the byte as it now is. Then the
//                       address moves on by one and the device takes the next byte at
//                       once: its CRC is kind 2 CRC-8 from the new address's low byte,
//                       kinds 3, 4 CRC-16 from the new 16-bit address, over the byte.
//
// Redirection byte of page p (0xFF = none): kind 3 status byte 256 + p, kinds 2 and 4
// status byte 1 + p. Status bytes beyond the status image read 0xFF.
//
// Protection (a bit at 0 in status memory means set): a pulse leaves a byte of a
// protected page, or a protected redirection byte, as it is. Kind 3: page p is
// protected by bit p % 8 of status byte p / 8, its redirection byte by bit p % 8 of
// status byte 32 + p / 8. Kinds 2 and 4: page p (0 to 3) by bit p of status byte 0;
// their redirection bytes are never protected.
#include "memory_models.h"
#include "model_support.h"

namespace vsim {
namespace {

class EpromModel : public MemoryModel {
 public:
  using MemoryModel::MemoryModel;

  void ProgramPulse() override {
    if (!awaitingPulse_) return;
    std::vector<std::uint8_t>& image = programStatus_ ? memory_.status : memory_.data;
    if (programAddress_ >= image.size() || IsProtected()) return;
    for (const StuckByte& stuck : faults_.stuckBytes) {
      if (stuck.statusMemory == programStatus_ && stuck.address == programAddress_) return;
    }
    std::uint8_t& byte = image[programAddress_];
    std::uint8_t toClear = static_cast<std::uint8_t>(byte & ~programValue_);
    if (faults_.bitsPerPulse > 0) toClear = LowestBits(toClear, faults_.bitsPerPulse);
    if (toClear == 0) return;
    byte = static_cast<std::uint8_t>(byte & ~toClear);
    events_.BytesProgrammed();
  }

 protected:
  void OnDeselect() override { awaitingPulse_ = false; }

  ByteTask Run() override {
    const bool crc8 = geometry_.memoryKind == 2;
    const std::uint8_t command = co_await Receive();
    if (command != 0xF0 && command != 0xAA && command != 0x0F && command != 0x55 &&
        !(command == 0xC3 && crc8) && !(command == 0xA5 && !crc8)) {
      co_return;
    }
    const std::uint8_t ta1 = co_await Receive();
    const std::uint8_t ta2 = co_await Receive();
    std::uint32_t address = Address(ta1, ta2);
    std::uint8_t c8 = Crc8Of(Crc8Of(Crc8Of(0, command), ta1), ta2);
    std::uint16_t c16 = Crc16Of(Crc16Of(Crc16Of(0, command), ta1), ta2);

    switch (command) {
      case 0xF0:
        if (crc8) {
          co_await Send(CrcOut(c8));
        } else {
          co_await Send(CrcOut(Crc16Low(c16)));
          co_await Send(CrcOut(Crc16High(c16)));
        }
        for (;; ++address) co_await Send(ImageByte(memory_.data, address));

      case 0xC3:
        co_await Send(CrcOut(c8));
        for (;;) {
          c8 = 0;
          const std::uint32_t page = address >> 5;
          for (; (address >> 5) == page; ++address) {
            const std::uint8_t byte = ImageByte(memory_.data, address);
            c8 = Crc8Of(c8, byte);
            co_await Send(byte);
          }
          co_await Send(CrcOut(c8));
        }

      case 0xA5:
        for (;;) {
          const std::uint32_t page = address >> 5;
          const std::uint8_t redirection = ImageByte(memory_.status, RedirectionAddress(page));
          c16 = Crc16Of(c16, redirection);
          co_await Send(redirection);
          co_await Send(CrcOut(Crc16Low(c16)));
          co_await Send(CrcOut(Crc16High(c16)));
          c16 = 0;
          for (; (address >> 5) == page; ++address) {
            const std::uint8_t byte = ImageByte(memory_.data, address);
            c16 = Crc16Of(c16, byte);
            co_await Send(byte);
          }
          co_await Send(CrcOut(Crc16Low(c16)));
          co_await Send(CrcOut(Crc16High(c16)));
          c16 = 0;
        }

      case 0xAA:
        if (crc8) {
          co_await Send(CrcOut(c8));
          c8 = 0;
        }
        for (;;) {
          const std::uint32_t page = address >> 3;
          for (; (address >> 3) == page; ++address) {
            const std::uint8_t byte = ImageByte(memory_.status, address);
            c8 = Crc8Of(c8, byte);
            c16 = Crc16Of(c16, byte);
            co_await Send(byte);
          }
          if (crc8) {
            co_await Send(CrcOut(c8));
          } else {
            co_await Send(CrcOut(Crc16Low(c16)));
            co_await Send(CrcOut(Crc16High(c16)));
          }
          c8 = 0;
          c16 = 0;
        }

      default: {  // 0x0F and 0x55: programming
        programStatus_ = command == 0x55;
        for (;;) {
          const std::uint8_t value = co_await Receive();
          if (crc8) {
            co_await Send(CrcOut(Crc8Of(c8, value)));
          } else {
            const std::uint16_t crc = Crc16Of(c16, value);
            co_await Send(CrcOut(Crc16Low(crc)));
            co_await Send(CrcOut(Crc16High(crc)));
          }
          programAddress_ = address;
          programValue_ = value;
          awaitingPulse_ = true;
          const std::vector<std::uint8_t>& image = programStatus_ ? memory_.status : memory_.data;
          readBack_ = ImageByte(image, address);
          co_await SendFrom(ReadBackSource());
          awaitingPulse_ = false;
          address = (address + 1) & 0xFFFF;
          c8 = static_cast<std::uint8_t>(address & 0xFF);
          c16 = static_cast<std::uint16_t>(address);
        }
      }
    }
  }

 private:
  bool IsProtected() const {
    const bool kind3 = geometry_.memoryKind == 3;
    std::uint32_t page = 0;
    std::uint32_t bitsFrom = 0;  // status byte holding the bit of page 0
    if (!programStatus_) {
      page = programAddress_ >> 5;
      if (!kind3 && page > 3) return false;
    } else {
      if (!kind3 || programAddress_ < 256) return false;
      page = programAddress_ - 256;
      bitsFrom = 32;
    }
    const std::uint8_t bits = ImageByte(memory_.status, bitsFrom + page / 8);
    return (bits & (1u << (page % 8))) == 0;
  }
  std::uint32_t RedirectionAddress(std::uint32_t page) const {
    return geometry_.memoryKind == 3 ? 256 + page : 1 + page;
  }
  // The byte read back after the pulse: the image byte itself, read when the byte
  // begins (after the pulse).
  const std::uint8_t* ReadBackSource() const {
    const std::vector<std::uint8_t>& image = programStatus_ ? memory_.status : memory_.data;
    return programAddress_ < image.size() ? &image[programAddress_] : &readBack_;
  }
  static std::uint8_t LowestBits(std::uint8_t bits, int count) {
    std::uint8_t kept = 0;
    for (int bit = 0; bit < 8 && count > 0; ++bit) {
      if (bits & (1u << bit)) {
        kept = static_cast<std::uint8_t>(kept | (1u << bit));
        --count;
      }
    }
    return kept;
  }

  bool awaitingPulse_ = false;
  bool programStatus_ = false;
  std::uint32_t programAddress_ = 0;
  std::uint8_t programValue_ = 0xFF;
  std::uint8_t readBack_ = 0xFF;
};

}  // namespace

std::unique_ptr<MemoryModel> MakeEpromModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f, MemoryEvents& e) {
  return std::make_unique<EpromModel>(g, m, f, e);
}

}  // namespace vsim
