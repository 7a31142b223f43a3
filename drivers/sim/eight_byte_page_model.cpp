// Memory kind 9: memory in 8-byte pages (the converter's result and control pages).
//
//   0xAA TA1 TA2   from the address to the end of each 8-byte page the bytes and
//                  their CRC-16 (the first page's from the command on, then from 0)
//
// The converter's writes and conversions are not modelled: the pages hold what the
// bus file or VsimWriteMemory put there.
#include "memory_models.h"
#include "model_support.h"

namespace vsim {
namespace {

class EightBytePageModel : public MemoryModel {
 public:
  using MemoryModel::MemoryModel;

 protected:
  ByteTask Run() override {
    const std::uint8_t command = co_await Receive();
    if (command != 0xAA) co_return;
    const std::uint8_t ta1 = co_await Receive();
    const std::uint8_t ta2 = co_await Receive();
    std::uint32_t address = Address(ta1, ta2);
    std::uint16_t crc = Crc16Of(Crc16Of(Crc16Of(0, command), ta1), ta2);
    for (;;) {
      const std::uint32_t page = address >> 3;
      for (; (address >> 3) == page; ++address) {
        const std::uint8_t byte = ImageByte(memory_.data, address);
        crc = Crc16Of(crc, byte);
        co_await Send(byte);
      }
      co_await Send(CrcOut(Crc16Low(crc)));
      co_await Send(CrcOut(Crc16High(crc)));
      crc = 0;
    }
  }
};

}  // namespace

std::unique_ptr<MemoryModel> MakeEightBytePageModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f,
                                                    MemoryEvents& e) {
  return std::make_unique<EightBytePageModel>(g, m, f, e);
}

}  // namespace vsim
