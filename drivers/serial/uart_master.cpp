#include "uart_master.h"

#include "dispatch/vesk32.h"
#include "line_code.h"

namespace vser {
namespace {

// Every run may take its own line time twice over plus this much: what a USB
// serial adapter's latency timer and a busy system add. A line that stays silent
// costs this long per primitive, no more.
constexpr auto kEchoMargin = std::chrono::milliseconds(200);
// After a failed run the line must stay quiet this long before the next run, so
// that echoes up to margin + quiet late are thrown away instead of being taken for
// the next run's; a line that keeps talking costs at most the limit.
constexpr auto kSettleQuiet = std::chrono::milliseconds(500);
constexpr auto kSettleLimit = std::chrono::milliseconds(2000);

Deadline DeadlineFor(std::size_t count, unsigned baud) {
  const auto lineTime = std::chrono::microseconds(count * line::kBitsPerUartByte * 1'000'000ull / baud);
  return std::chrono::steady_clock::now() + kEchoMargin + 2 * lineTime;
}

}  // namespace

bool UartMaster::UseRate(unsigned baud) {
  if (rate_ == baud) return true;
  if (!port_.SetRate(baud)) {
    error_ = port_.error();
    rate_ = 0;
    return false;
  }
  rate_ = baud;
  ++counters_.rate_changes;
  return true;
}

bool UartMaster::Run(const std::uint8_t* out, std::size_t count, unsigned baud) {
  if (!UseRate(baud)) {
    ++counters_.line_errors;
    return false;
  }
  echoes_.resize(count);
  const auto start = std::chrono::steady_clock::now();
  const ExchangeResult r = port_.Exchange(out, echoes_.data(), count, DeadlineFor(count, baud));
  lastRunMicroseconds_ =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  ++counters_.runs;
  counters_.write_calls += r.writeCalls;
  counters_.read_calls += r.readCalls;
  if (r.ioFailed) {
    error_ = port_.error();
  } else if (r.written < count) {
    error_ = "the line took " + std::to_string(r.written) + " of " + std::to_string(count) +
             " bytes in time (a blocked or unplugged device)";
  } else if (r.received < count) {
    error_ = r.received == 0 ? "the line did not echo (no circuit, wrong device or unplugged cable)"
                             : "the line stopped echoing after " + std::to_string(r.received) + " of " +
                                   std::to_string(count) + " bytes";
  } else {
    return true;
  }
  ++counters_.line_errors;
  // Echoes that come after the deadline must not be taken for those of the next run.
  port_.DiscardUntilQuiet(kSettleQuiet, std::chrono::steady_clock::now() + kSettleLimit);
  return false;
}

int UartMaster::Reset() {
  port_.DiscardInput();
  const std::uint8_t out = line::kResetByte;
  ++counters_.resets;
  if (!Run(&out, 1, line::kResetRate)) return VESK_BUS_PORT_FAULT;
  switch (line::ClassifyResetEcho(echoes_[0])) {
    case line::ResetEcho::NoDevice: return 0;
    case line::ResetEcho::Presence: return 1;
    case line::ResetEcho::Shorted: return 4;
    case line::ResetEcho::Impossible: break;
  }
  ++counters_.line_errors;
  error_ = "reset echo " + std::to_string(echoes_[0]) + " is not one a bus line gives (noise on the line?)";
  return VESK_BUS_CHECK_FAILED;
}

int UartMaster::SeenBit(std::size_t slot) {
  const int value = line::SlotEchoBit(slots_[slot], echoes_[slot]);
  if (value < 0) {
    ++counters_.line_errors;
    error_ = "slot echo " + std::to_string(echoes_[slot]) + " for " + std::to_string(slots_[slot]) +
             " is not one a bus line gives (noise on the line?)";
  }
  return value;
}

int UartMaster::Block(std::uint8_t* bytes, std::size_t length) {
  slots_.resize(length * 8);
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 0; bit < 8; ++bit) slots_[i * 8 + bit] = line::SlotByte(((bytes[i] >> bit) & 1) != 0);
  }
  counters_.slots += slots_.size();
  if (!Run(slots_.data(), slots_.size(), line::kSlotRate)) return VESK_BUS_PORT_FAULT;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t seen = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int value = SeenBit(i * 8 + bit);
      if (value < 0) return VESK_BUS_CHECK_FAILED;
      seen = static_cast<std::uint8_t>(seen | (value << bit));
    }
    bytes[i] = seen;
  }
  return static_cast<int>(length);
}

int UartMaster::TouchByte(std::uint8_t byte) {
  const int r = Block(&byte, 1);
  return r < 0 ? r : byte;
}

int UartMaster::TouchBit(bool bit) {
  std::uint8_t value = bit ? 1 : 0;
  const int r = Slots(&value, 1);
  return r < 0 ? r : value;
}

int UartMaster::Slots(std::uint8_t* bits, std::size_t count) {
  slots_.resize(count);
  for (std::size_t i = 0; i < count; ++i) slots_[i] = line::SlotByte(bits[i] != 0);
  counters_.slots += count;
  if (!Run(slots_.data(), count, line::kSlotRate)) return VESK_BUS_PORT_FAULT;
  for (std::size_t i = 0; i < count; ++i) {
    const int value = SeenBit(i);
    if (value < 0) return VESK_BUS_CHECK_FAILED;
    bits[i] = static_cast<std::uint8_t>(value);
  }
  return static_cast<int>(count);
}

}  // namespace vser
