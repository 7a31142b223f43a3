#include "line_relay.h"

#include <atomic>
#include <vector>

#include "relay_frame.h"

namespace vser::emulator {

// Bytes from the driver's line: to the far end's line, framed.
class LineRelay::ToFarEnd final : public LineFarEnd {
 public:
  void Answer(const std::uint8_t* bytes, std::size_t count, const LineFrame& frame, std::vector<std::uint8_t>&) override {
    PtyLine* target = target_.load();
    if (target == nullptr) return;
    std::vector<std::uint8_t> message;
    const relay::Header header = relay::EncodeHeader(frame, count);
    message.assign(header.begin(), header.end());
    message.insert(message.end(), bytes, bytes + count);
    target->Send(message.data(), message.size());
  }
  std::atomic<PtyLine*> target_{nullptr};
};

// Bytes from the far end's line: back to the driver's line as they are.
class LineRelay::ToDriver final : public LineFarEnd {
 public:
  void Answer(const std::uint8_t* bytes, std::size_t count, const LineFrame&, std::vector<std::uint8_t>&) override {
    if (PtyLine* target = target_.load()) target->Send(bytes, count);
  }
  std::atomic<PtyLine*> target_{nullptr};
};

LineRelay::LineRelay() : toFarEnd_(std::make_unique<ToFarEnd>()), toDriver_(std::make_unique<ToDriver>()) {}

LineRelay::~LineRelay() {
  // Stop both directions before either line goes.
  toFarEnd_->target_ = nullptr;
  toDriver_->target_ = nullptr;
  driverLine_.reset();
  farLine_.reset();
}

std::unique_ptr<LineRelay> LineRelay::Open(std::string& error) {
  std::unique_ptr<LineRelay> relay(new LineRelay());
  relay->driverLine_ = PtyLine::Open(*relay->toFarEnd_, error);
  if (!relay->driverLine_) return nullptr;
  relay->farLine_ = PtyLine::Open(*relay->toDriver_, error);
  if (!relay->farLine_) return nullptr;
  relay->toFarEnd_->target_ = relay->farLine_.get();
  relay->toDriver_->target_ = relay->driverLine_.get();
  return relay;
}

}  // namespace vser::emulator
