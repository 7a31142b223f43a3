#include "bus/read_ahead.h"

#include <algorithm>
#include <array>

#include "dispatch/session_starts.h"

namespace vesk::generic {

namespace {

// One record a port (port type in the high nibble, port number in the low): reads
// on different ports never share one, so ports driven from different threads do
// not meet here.
std::array<StreamAhead, 256>& Records() {
  static std::array<StreamAhead, 256> records;
  return records;
}

}  // namespace

StreamAhead& StreamAhead::Of(std::int32_t session) { return Records()[SessionPortOf(session)]; }

void PlanFollowingPages(std::int32_t session, std::uint8_t* stateBuffer, int page, unsigned following) {
  StreamAhead& record = StreamAhead::Of(session);
  const PortStateBlock port = stateBuffer ? GetPortBlock(session, stateBuffer) : PortStateBlock();
  record.planOwner_ = following != 0 && port ? port.bytes() : nullptr;
  record.plannedPage_ = page;
  record.plannedFollowing_ = following;
}

void ResetReadAhead() {
  for (StreamAhead& record : Records()) record = StreamAhead();
}

void StreamAhead::Discard() {
  owner_ = nullptr;
  nextPage_ = -1;
  frames_.clear();
  taken_ = 0;
  window_ = 0;
}

unsigned StreamAhead::AheadFor(const PortStateBlock& port, int page, int highestPage, std::size_t frameSlots,
                               std::size_t roomSlots) {
  const bool planned = planOwner_ != nullptr && planOwner_ == port.bytes() && plannedPage_ == page;
  const unsigned following = planned ? plannedFollowing_ : 0;
  // A plan holds for one read.
  planOwner_ = nullptr;
  if (following == 0 || frameSlots == 0 || page >= highestPage) return 0;
  const unsigned window = window_ == 0 ? kFirstAheadWindow : 2 * window_;
  unsigned ahead = std::min(window - 1, following);
  ahead = std::min(ahead, static_cast<unsigned>(highestPage - page));
  ahead = std::min(ahead, static_cast<unsigned>(roomSlots / frameSlots));
  if (ahead != 0) window_ = ahead + 1;
  return ahead;
}

void StreamAhead::Keep(const PortStateBlock& port, const RomNumber& rom, int firstPage, const std::uint8_t* frames,
                       unsigned count, std::size_t frameSlots) {
  owner_ = port.bytes();
  rom_ = rom;
  nextPage_ = firstPage;
  frameSlots_ = frameSlots;
  frames_.assign(frames, frames + count * frameSlots);
  taken_ = 0;
}

const std::uint8_t* StreamAhead::Take(const PortStateBlock& port, const RomNumber& rom, int page,
                                      std::size_t frameSlots) {
  if (owner_ == nullptr || owner_ != port.bytes() || rom_ != rom || nextPage_ != page || frameSlots_ != frameSlots ||
      taken_ + frameSlots > frames_.size()) {
    return nullptr;
  }
  const std::uint8_t* frame = frames_.data() + taken_;
  taken_ += frameSlots;
  ++nextPage_;
  return frame;
}

}  // namespace vesk::generic
