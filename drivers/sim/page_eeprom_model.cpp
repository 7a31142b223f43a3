// Memory kinds 7, 8 and 10: memory written a whole 32-byte page at a time through
// a scratchpad whose write is answered with a CRC-16.
//
//   0xF0 TA1 TA2            read memory from the address to the end (kind 8: the
//                           address space has 256 pages; pages beyond the data
//                           image read as 0xFF)
//   0x0F TA1 TA2 data...    write the scratchpad from offset TA1 mod 32; once the
//                           scratchpad's end is reached the device sends the CRC-16
//                           of the command, the address and the data bytes
//   0xAA                    read the scratchpad: TA1, TA2, E/S, bytes offset..31 and
//                           the CRC-16 of all of them
//   0x55 TA1 TA2 E/S        copy the scratchpad when the three bytes match
//   0xA5 TA1 TA2            kinds 8 and 10: from the address to the end of each page
//                           the data (kind 10: then the 8 extra bytes) and a CRC-16
//                           (from the command on for the first page, from 0 after)
//   0xC3                    kind 10: erase the scratchpad (all 0xFF); then 0xAA
//
// Copies: kind 7 is EEPROM and needs power for the copy: the copy takes effect when
// the line is raised to level 1 and lowered again while it is pending; the byte
// after that reads 0xAA. Without the hold the next byte reads 0xFF and the copy is
// abandoned. Kinds 8 and 10 copy at once and answer 0xAA for as long as the master
// reads. Kind 10 takes a scratchpad write only after an erase (each write needs one):
// without it the write is refused and the CRC bytes read 0xFF. A kind-10 copy counts
// itself in the first four extra bytes of the page (little-endian).
#include "memory_models.h"
#include "model_support.h"

namespace vsim {
namespace {

class PageEepromModel : public MemoryModel {
 public:
  PageEepromModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f, MemoryEvents& e) : MemoryModel(g, m, f, e) {
    scratchpad_.Clear();
  }

  void LevelChanged(bool held) override {
    if (!copyPending_) return;
    if (held) {
      powered_ = true;
    } else if (powered_) {
      CompleteCopy();
    }
  }

  void PowerLost() override {
    MemoryModel::PowerLost();
    scratchpad_.Clear();
    erased_ = false;
  }

 protected:
  void OnDeselect() override {
    copyPending_ = false;
    powered_ = false;
  }

  ByteTask Run() override {
    const int kind = geometry_.memoryKind;
    const std::uint8_t command = co_await Receive();
    switch (command) {
      case 0xF0: {
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        for (std::uint32_t address = Address(ta1, ta2);; ++address) co_await Send(ImageByte(memory_.data, address));
      }
      case 0x0F: {
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        const bool accepted = kind != 10 || erased_;
        erased_ = false;
        if (accepted) scratchpad_.BeginWrite(Address(ta1, ta2));
        std::uint16_t crc = Crc16Of(Crc16Of(Crc16Of(0, command), ta1), ta2);
        for (std::uint32_t offset = ta1 & 0x1F; offset < 32; ++offset) {
          const std::uint8_t byte = co_await Receive();
          crc = Crc16Of(crc, byte);
          if (accepted) scratchpad_.Put(byte);
        }
        if (!accepted) co_return;
        co_await Send(CrcOut(Crc16Low(crc)));
        co_await Send(CrcOut(Crc16High(crc)));
        co_return;
      }
      case 0xAA: {
        std::uint16_t crc = Crc16Of(0, command);
        const std::uint8_t header[3] = {static_cast<std::uint8_t>(scratchpad_.target() & 0xFF),
                                        static_cast<std::uint8_t>(scratchpad_.target() >> 8), scratchpad_.status()};
        for (std::uint8_t byte : header) {
          crc = Crc16Of(crc, byte);
          co_await Send(byte);
        }
        for (std::uint32_t offset = scratchpad_.target() & 0x1F; offset < 32; ++offset) {
          crc = Crc16Of(crc, scratchpad_.byte(offset));
          co_await Send(scratchpad_.byte(offset));
        }
        co_await Send(CrcOut(Crc16Low(crc)));
        co_await Send(CrcOut(Crc16High(crc)));
        co_return;
      }
      case 0x55: {
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        const std::uint8_t es = co_await Receive();
        completion_ = 0xFF;
        if (!scratchpad_.Authorised(Address(ta1, ta2), es)) co_return;
        if (kind == 7) {
          copyPending_ = true;
          powered_ = false;
          co_await SendFrom(&completion_);
          copyPending_ = false;  // a copy that had no power by now is abandoned
        } else {
          CompleteCopy();
        }
        for (;;) co_await SendFrom(&completion_);
      }
      case 0xA5: {
        if (kind != 8 && kind != 10) co_return;
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        PagedCrcRead read(memory_, kind == 10, command, ta1, ta2);
        for (;;) {
          const PagedCrcRead::Out out = read.Next();
          co_await Send(out.crc ? CrcOut(out.byte) : out.byte);
        }
      }
      case 0xC3: {
        if (kind != 10) co_return;
        scratchpad_.Clear();
        erased_ = true;
        for (;;) co_await Send(0xAA);
      }
      default: co_return;
    }
  }

 private:
  void CompleteCopy() {
    copyPending_ = false;
    powered_ = false;
    if (!CopyAllowed()) return;
    scratchpad_.CopyTo(memory_.data);
    if (geometry_.memoryKind == 10) CountPageWrite(memory_.extra, scratchpad_.target() >> 5);
    events_.CopyCompleted();
    completion_ = 0xAA;
  }

  Scratchpad scratchpad_;
  std::uint8_t completion_ = 0xFF;
  bool copyPending_ = false;  // kind 7: authorised, waiting for power
  bool powered_ = false;      // kind 7: the line went to level 1 while pending
  bool erased_ = false;       // kind 10: erased since the last write
};

}  // namespace

std::unique_ptr<MemoryModel> MakePageEepromModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f,
                                                 MemoryEvents& e) {
  return std::make_unique<PageEepromModel>(g, m, f, e);
}

}  // namespace vsim
