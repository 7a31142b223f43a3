// Memory kind 5: one page of EEPROM addressed by a single byte.
//
//   0xF0 TA                read memory from TA to the end of the page
//   0x0F TA data...        write the scratchpad: it is first loaded with the page
//                          as it is, then the data bytes go to offset TA onwards,
//                          so that a copy changes only the bytes written
//   0xAA TA                read the scratchpad from offset TA to its end
//   0x55 0xA5              copy the whole scratchpad into the page; takes effect when
//                          the line is raised to level 1 and lowered again before
//                          the next reset (the EEPROM needs the power)
//
// The device's 64-bit one-time-programmable register is not modelled.
#include "memory_models.h"
#include "model_support.h"

namespace vsim {
namespace {

class OnePageEepromModel : public MemoryModel {
 public:
  OnePageEepromModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f, MemoryEvents& e)
      : MemoryModel(g, m, f, e) {
    scratchpad_.Load(memory_.data, 0);
  }

  void LevelChanged(bool held) override {
    if (!copyPending_) return;
    if (held) {
      powered_ = true;
      return;
    }
    if (!powered_) return;
    copyPending_ = false;
    powered_ = false;
    if (!CopyAllowed()) return;
    for (std::uint32_t i = 0; i < 32 && i < memory_.data.size(); ++i) memory_.data[i] = scratchpad_.byte(i);
    events_.CopyCompleted();
  }

  void PowerLost() override {
    MemoryModel::PowerLost();
    scratchpad_.Load(memory_.data, 0);
  }

 protected:
  void OnDeselect() override {
    copyPending_ = false;
    powered_ = false;
  }

  ByteTask Run() override {
    const std::uint8_t command = co_await Receive();
    switch (command) {
      case 0xF0: {
        const std::uint8_t ta = co_await Receive();
        for (std::uint32_t address = ta & 0x1F; address < 32; ++address) co_await Send(ImageByte(memory_.data, address));
        co_return;
      }
      case 0x0F: {
        const std::uint8_t ta = co_await Receive();
        scratchpad_.Load(memory_.data, 0);
        scratchpad_.BeginWrite(ta & 0x1F);
        for (;;) scratchpad_.Put(co_await Receive());
      }
      case 0xAA: {
        const std::uint8_t ta = co_await Receive();
        for (std::uint32_t offset = ta & 0x1F; offset < 32; ++offset) co_await Send(scratchpad_.byte(offset));
        co_return;
      }
      case 0x55: {
        if (co_await Receive() != 0xA5) co_return;
        copyPending_ = true;
        powered_ = false;
        co_return;
      }
      default: co_return;
    }
  }

 private:
  Scratchpad scratchpad_;
  bool copyPending_ = false;
  bool powered_ = false;
};

}  // namespace

std::unique_ptr<MemoryModel> MakeOnePageEepromModel(const FamilyGeometry& g, DeviceMemory& m, DeviceFaults& f,
                                                    MemoryEvents& e) {
  return std::make_unique<OnePageEepromModel>(g, m, f, e);
}

}  // namespace vsim
