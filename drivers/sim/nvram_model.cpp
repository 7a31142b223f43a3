// Memory kinds 1 and 6: NVRAM written through a scratchpad.
//
//   0xF0 TA1 TA2             read memory from the address to the end of memory
//   0x0F TA1 TA2 data...     write the scratchpad from offset TA1 mod 32
//   0xAA                     read the scratchpad: TA1, TA2, E/S, bytes offset..E
//   0x55 / 0x5A TA1 TA2 E/S  copy the scratchpad (kind 1 / kind 6) when the three
//                            bytes match; then the completion byte, repeated:
//                            kind 1 0x00 (the line held low), kind 6 0xAA
//   0xA5 TA1 TA2             kind 6: from the address to the end of each page the
//                            data bytes, the page's 8 extra bytes and a CRC-16
//                            (from the command on for the first page, from 0 for
//                            every following page)
//
// NVRAM copies need no level hold. A kind-6 copy counts itself in the first four
// extra bytes of the page (little-endian), as transaction memory keeps a write
// counter per page.
#include "memory_models.h"
#include "model_support.h"

namespace vsim {
namespace {

class NvramModel : public MemoryModel {
 public:
  NvramModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f, MemoryEvents& e) : MemoryModel(g, m, f, e) {
    scratchpad_.Clear();
  }

 protected:
  ByteTask Run() override {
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
        scratchpad_.BeginWrite(Address(ta1, ta2));
        for (;;) scratchpad_.Put(co_await Receive());
      }
      case 0xAA: {
        co_await Send(static_cast<std::uint8_t>(scratchpad_.target() & 0xFF));
        co_await Send(static_cast<std::uint8_t>(scratchpad_.target() >> 8));
        co_await Send(scratchpad_.status());
        for (std::uint32_t offset = scratchpad_.target() & 0x1F; offset <= (scratchpad_.status() & 0x1Fu); ++offset) {
          co_await Send(scratchpad_.byte(offset));
        }
        co_return;
      }
      case 0x55:
      case 0x5A: {
        if (command != CopyCommand()) co_return;
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        const std::uint8_t es = co_await Receive();
        if (!scratchpad_.Authorised(Address(ta1, ta2), es) || !CopyAllowed()) co_return;
        scratchpad_.CopyTo(memory_.data);
        if (geometry_.memoryKind == 6) CountPageWrite(memory_.extra, scratchpad_.target() >> 5);
        events_.CopyCompleted();
        const std::uint8_t done = geometry_.memoryKind == 6 ? 0xAA : 0x00;
        for (;;) co_await Send(done);
      }
      case 0xA5: {
        if (geometry_.memoryKind != 6) co_return;
        const std::uint8_t ta1 = co_await Receive();
        const std::uint8_t ta2 = co_await Receive();
        PagedCrcRead read(memory_, true, command, ta1, ta2);
        for (;;) {
          const PagedCrcRead::Out out = read.Next();
          co_await Send(out.crc ? CrcOut(out.byte) : out.byte);
        }
      }
      default: co_return;
    }
  }

  void PowerLost() override {
    MemoryModel::PowerLost();
    scratchpad_.Clear();
  }

 private:
  std::uint8_t CopyCommand() const { return geometry_.memoryKind == 6 ? 0x5A : 0x55; }

  Scratchpad scratchpad_;
};

}  // namespace

std::unique_ptr<MemoryModel> MakeNvramModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f, MemoryEvents& e) {
  return std::make_unique<NvramModel>(g, m, f, e);
}

}  // namespace vsim
