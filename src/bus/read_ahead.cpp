/*
 * Keeps page frames read ahead of the page asked for, one record per port, so that later pages can
 * be served from memory. PlanFollowingPages announces a coming read; PlanFor uses up that plan and
 * says how many further frames to fetch with it. Keep stores fetched frames and Take hands them
 * out in page order, for the same port block, ROM and frame size only.
 */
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

void PlanFollowingPages(std::int32_t session, std::uint8_t* stateBuffer, int page, unsigned following,
                        unsigned guessed) {
  StreamAhead& record = StreamAhead::Of(session);
  const PortStateBlock port = stateBuffer ? GetPortBlock(session, stateBuffer) : PortStateBlock();
  // Without a port block the owner is null, which PlanFor takes as no plan.
  record.planOwner_ = port ? port.bytes() : nullptr;
  record.plannedPage_ = page;
  record.plannedFollowing_ = following;
  record.plannedGuessed_ = std::min(guessed, following);
}

void WithdrawPlan(std::int32_t session) { StreamAhead::Of(session).planOwner_ = nullptr; }

void ResetReadAhead() {
  for (StreamAhead& record : Records()) record = StreamAhead();
}

// A pending plan survives this; the window starts again from kFirstAheadWindow.
void StreamAhead::Discard() {
  owner_ = nullptr;
  nextPage_ = -1;
  frames_.clear();
  taken_ = 0;
  window_ = 0;
  shortPage_ = -1;
  unclocked_ = 0;
}

StreamAhead::Plan StreamAhead::PlanFor(const PortStateBlock& port, int page, int highestPage,
                                       std::size_t frameSlots, std::size_t roomSlots) {
  const bool planned = planOwner_ != nullptr && planOwner_ == port.bytes() && plannedPage_ == page;
  // A plan holds for one read.
  planOwner_ = nullptr;
  Plan plan;
  if (!planned) return plan;
  plan.planned = true;
  plan.followed = plannedFollowing_ != 0;
  if (plannedGuessed_ == 0 || frameSlots == 0 || page >= highestPage) return plan;
  // The window counts the page itself plus those ahead. With window_ at 4 it doubles to 8, so up
  // to 7 ahead; if only 3 pages remain, ahead is 3 and window_ becomes 4.
  const unsigned window = window_ == 0 ? kFirstAheadWindow : 2 * window_;
  unsigned ahead = std::min(window - 1, plannedGuessed_);
  ahead = std::min(ahead, static_cast<unsigned>(highestPage - page));
  ahead = std::min(ahead, static_cast<unsigned>(roomSlots / frameSlots));
  if (ahead != 0) window_ = ahead + 1;
  plan.ahead = ahead;
  return plan;
}

void StreamAhead::StoppedShort(const PortStateBlock& port, const RomNumber& rom, int page, std::size_t unclocked) {
  owner_ = port.bytes();
  rom_ = rom;
  shortPage_ = page;
  unclocked_ = unclocked;
}

// Answers once: after a stop at page 6 with 10 slots unclocked, page 7 gets 10, and asking again
// gets 0.
std::size_t StreamAhead::UnclockedBefore(const PortStateBlock& port, const RomNumber& rom, int page) {
  if (unclocked_ == 0 || owner_ != port.bytes() || rom_ != rom || shortPage_ != page - 1) return 0;
  const std::size_t unclocked = unclocked_;
  unclocked_ = 0;
  shortPage_ = -1;
  return unclocked;
}

void StreamAhead::Keep(const PortStateBlock& port, const RomNumber& rom, int firstPage, const std::uint8_t* frames,
                       unsigned count, std::size_t frameSlots) {
  owner_ = port.bytes();
  rom_ = rom;
  nextPage_ = firstPage;
  frameSlots_ = frameSlots;
  // Copied, so the caller's buffer can be reused.
  frames_.assign(frames, frames + count * frameSlots);
  taken_ = 0;
  unclocked_ = 0;
  shortPage_ = -1;
}

// The pointer refers to the record's own storage and holds only until the next Keep, Discard or
// ResetReadAhead. A mismatch returns null and leaves the record unchanged.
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
