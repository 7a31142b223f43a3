#include "serial_search.h"

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "bus/search_pass.h"
#include "common/session_codec.h"
#include "dispatch/vesk32.h"
#include "serial_entries.h"

namespace vser::search {
namespace {

constexpr std::uint8_t kSearchAllCommand = 0xF0;
constexpr std::uint8_t kSearchAlarmCommand = 0xEC;
constexpr int kCommandBits = 8;

// The path (ROM number and last discrepancy) each port's last pass of this driver
// left: a pass that starts from it may send its known directions ahead.
struct PathMemo {
  std::mutex mutex;
  std::array<std::array<std::uint8_t, 8>, vdrv::kPortCount> rom{};
  std::array<int, vdrv::kPortCount> lastDiscrepancy{};  // 0: no path kept
};

PathMemo& Paths() {
  static PathMemo memo;
  return memo;
}

class RunLine final : public vesk::SearchLine {
 public:
  explicit RunLine(int session) : session_(session) {}

  bool SessionValid() override { return entry::ValidSession(session_) == VESK_OK; }
  bool PortReady() override { return entry::PortSetup(session_) == VESK_OK; }
  short Reset() override { return entry::TouchReset(session_); }

  int Begin(std::uint8_t command, const vesk::PortStateBlock& block, bool afterReset) override {
    command_ = command;
    ahead_ = afterReset ? KnownPrefix(block) : 0;
    bits_.clear();
    AppendCommand();
    AppendPair();
    for (int position = 1; position <= ahead_; ++position) {
      // Below the last discrepancy the path of the previous pass; at it, the
      // branch that pass left for this one.
      aheadDirection_[position] = position < ahead_ ? vesk::SearchRomBit(block.rom(), position) : true;
      bits_.push_back(aheadDirection_[position] ? 1 : 0);
      if (position < vesk::kSearchRomBits) AppendPair();
    }
    if (!Exchange()) return -1;
    // Pair of position p at offset 8 + 3 (p - 1).
    for (int position = 1; position <= ahead_ + 1 && position <= vesk::kSearchRomBits; ++position) {
      aheadPair_[position] = PairAt(kCommandBits + 3 * static_cast<std::size_t>(position - 1));
    }
    return aheadPair_[1];
  }

  int Step(int position, bool direction) override {
    taken_[position] = direction;
    if (position <= ahead_) {
      if (direction == aheadDirection_[position]) {
        return position < vesk::kSearchRomBits ? aheadPair_[position + 1] : 0;
      }
      return SendAgain(position);
    }
    bits_.assign(1, direction ? 1 : 0);
    if (position < vesk::kSearchRomBits) AppendPair();
    if (!Exchange()) return kDirectionFailed;
    return position < vesk::kSearchRomBits ? PairAt(1) : 0;
  }

  void PassDone(const vesk::PortStateBlock& block, short, short, short result) override {
    PathMemo& memo = Paths();
    std::lock_guard lock(memo.mutex);
    const auto port = static_cast<std::size_t>(vdrv::PortNumberOf(session_));
    memo.lastDiscrepancy[port] = result == 1 ? block.lastDiscrepancy() : 0;
    std::memcpy(memo.rom[port].data(), block.rom(), 8);
  }

 private:
  // How many positions from 1 on the pass takes in known directions: those up to
  // the last discrepancy of a path this driver's previous pass on the port left.
  int KnownPrefix(const vesk::PortStateBlock& block) const {
    const int lastDiscrepancy = block.lastDiscrepancy();
    if (lastDiscrepancy < 1 || lastDiscrepancy > vesk::kSearchRomBits) return 0;
    PathMemo& memo = Paths();
    std::lock_guard lock(memo.mutex);
    const auto port = static_cast<std::size_t>(vdrv::PortNumberOf(session_));
    if (memo.lastDiscrepancy[port] != lastDiscrepancy || std::memcmp(memo.rom[port].data(), block.rom(), 8) != 0) {
      return 0;
    }
    return lastDiscrepancy;
  }

  // The pass left the path sent ahead at `position`: reset, send the command and
  // the directions taken so far again, then this one and the next pair.
  int SendAgain(int position) {
    ahead_ = 0;
    const short reset = entry::TouchReset(session_);
    if (reset != VESK_RESET_PRESENCE && reset != VESK_RESET_ALARM_PRESENCE) return kDirectionFailed;
    bits_.clear();
    AppendCommand();
    for (int p = 1; p <= position; ++p) {
      AppendPair();
      bits_.push_back(taken_[p] ? 1 : 0);
    }
    if (position < vesk::kSearchRomBits) AppendPair();
    if (!Exchange()) return kDirectionFailed;
    return position < vesk::kSearchRomBits ? PairAt(bits_.size() - 2) : 0;
  }

  void AppendCommand() {
    for (int bit = 0; bit < kCommandBits; ++bit) bits_.push_back((command_ >> bit) & 1);
  }
  void AppendPair() {
    bits_.push_back(1);
    bits_.push_back(1);
  }
  bool Exchange() { return entry::SlotRun(session_, bits_.data(), bits_.size()) >= 0; }
  int PairAt(std::size_t offset) const { return bits_[offset] * 2 | bits_[offset + 1]; }

  int session_;
  std::uint8_t command_ = 0;
  int ahead_ = 0;  // positions 1..ahead_ were sent ahead in aheadDirection_
  std::vector<std::uint8_t> bits_;
  std::array<bool, vesk::kSearchRomBits + 2> aheadDirection_{};
  std::array<int, vesk::kSearchRomBits + 2> aheadPair_{};
  std::array<bool, vesk::kSearchRomBits + 2> taken_{};
};

}  // namespace

short First(int session, unsigned char* stateBuffer) {
  RunLine line(session);
  return vesk::SearchFromStart(session, stateBuffer, kSearchAllCommand, line);
}

short Next(int session, unsigned char* stateBuffer) {
  RunLine line(session);
  return vesk::SearchPass(session, stateBuffer, 0, 1, kSearchAllCommand, line);
}

short FirstAlarm(int session, unsigned char* stateBuffer) {
  RunLine line(session);
  return vesk::SearchFromStart(session, stateBuffer, kSearchAlarmCommand, line);
}

short NextAlarm(int session, unsigned char* stateBuffer) {
  RunLine line(session);
  return vesk::SearchPass(session, stateBuffer, 0, 1, kSearchAlarmCommand, line);
}

short Search(int session, unsigned char* stateBuffer, short resetState, short resetBus, short command) {
  RunLine line(session);
  return vesk::SearchPass(session, stateBuffer, resetState, resetBus, command, line);
}

}  // namespace vser::search
