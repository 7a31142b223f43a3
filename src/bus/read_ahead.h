// Reading ahead in a packet read stream.
//
// A reader that walks a chain of pages (a file) learns each next page only from the
// bytes of the page before it, so every page used to be one exchange of its own:
// one round trip of the port driver per page. Where the memory kind's read command
// runs on over the pages and the reader knows how many pages it still wants, it
// plans them here before the read of a page; the packet read then clocks the frames
// of the pages that follow in the same exchange, on the guess that the chain runs on
// to page + 1 (the allocator's usual layout), and keeps them for the port. The next
// packet read that continues the stream (sequential-read flag set, last-read page =
// page - 1) takes the page's frame from what was kept instead of clocking it, and
// checks it exactly as a frame that came off the line (page CRCs, redirection byte,
// the packet's own CRC-16). So when the guess holds, the bus sees the same slots in
// the same order as page-by-page reads, only grouped into fewer exchanges, and every
// result is the same.
//
// When the chain leaves the guess (it jumps, a page is served from the page cache or
// the program job, a read fails), the next read opens a new command and what was
// kept is discarded: those frames are the only traffic beyond a page-by-page read.
// Bounds on that surplus:
// - an exchange reads ahead at most kFirstAheadWindow - 1 pages when it opens a
//   command, and each refill of a stream whose guesses all held at most doubles the
//   window, so a read ahead is never longer than the pages the stream has already
//   delivered as guessed plus kFirstAheadWindow - 1;
// - never beyond the pages the reader planned, the device's last page, or one block
//   (VESK_MAX_BLOCK bytes with the selection and command);
// - the file chain reader plans no more for a chain once a guess failed, so a chain
//   pays for at most one miss.
//
// Short packets. Where the memory kind lets the master stop clocking at any byte
// (no CRC of the device's own closes the page: every kind but 3 and 4) and the
// reader's plan says that nothing follows the packet on this access, the packet
// read clocks the packet's first 3 bytes, then only the rest of the packet (length,
// data and CRC-16 are all it needs and all it checks), and leaves the rest of the
// page unclocked: a packet of L bytes costs L + 3 bytes of its page instead of 32,
// for a second exchange. Without a plan a read clocks whole pages as before, since
// the reader may go on into the next page. When a continuation asks for the next
// page after a short read all the same, the read clocks the rest of the page
// first, so the stream comes out as it would have; the port's record says how
// much is left.
//
// What is kept belongs to the port (port type and number) and to the PortStateBlock
// that read it; a new command on the port (MemoryExchange::Select) discards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dispatch/state_buffer.h"
#include "family/family_spec.h"

namespace vesk::generic {

// Pages in the first exchange of a command that reads ahead (the page asked for
// and up to 7 guessed ones).
inline constexpr unsigned kFirstAheadWindow = 8;

// Tells the next packet read of `page` on the session's port that the reader will
// then ask for `following` more pages (0: nothing follows on this access), and
// that it expects the first `guessed` of them (at most `following`) to be page + 1,
// page + 2, ..., each read as a continuation of the stream from the device. A plan
// holds for one read of that page only.
void PlanFollowingPages(std::int32_t session, std::uint8_t* stateBuffer, int page, unsigned following,
                        unsigned guessed);
// Withdraws the port's plan (a driver's own packet read never takes it).
void WithdrawPlan(std::int32_t session);


// Forgets every port's plan and kept frames (at attach).
void ResetReadAhead();

// What the packet read keeps for a port between calls.
class StreamAhead {
 public:
  // The port's record.
  static StreamAhead& Of(std::int32_t session);

  // Discards the kept frames and the window (a new command on the port).
  void Discard();
  // True while frames are kept that no read has taken, or a read stopped short of
  // its page's end: the device's stream is then not where the port's last-read page
  // says.
  bool StreamElsewhere() const { return taken_ < frames_.size() || unclocked_ != 0; }

  // What the plan for `page` by this PortStateBlock says, taken once: whether
  // more pages follow the read, and how many frames to clock ahead when the
  // device's stream is clocked for it: the guessed pages bounded by the window
  // (which this call grows), the device's last page and `roomSlots` (what the
  // block can still take) in frames of `frameSlots`.
  struct Plan {
    bool planned = false;   // the reader said what follows
    bool followed = false;  // more pages follow on this access
    unsigned ahead = 0;
    // The read may stop at the packet's end.
    bool mayStopShort() const { return planned && !followed; }
  };
  Plan PlanFor(const PortStateBlock& port, int page, int highestPage, std::size_t frameSlots, std::size_t roomSlots);
  // Keeps `count` frames of `frameSlots` bytes that the device sent for the pages
  // from `firstPage` on, and the device the stream reads.
  void Keep(const PortStateBlock& port, const RomNumber& rom, int firstPage, const std::uint8_t* frames,
            unsigned count, std::size_t frameSlots);
  // The kept frame of `page`, when this PortStateBlock's stream on this device kept
  // it as its next frame; nullptr otherwise. Taking it moves the record on.
  const std::uint8_t* Take(const PortStateBlock& port, const RomNumber& rom, int page, std::size_t frameSlots);
  // Records that the stream stopped `unclocked` slots before the end of `page`.
  void StoppedShort(const PortStateBlock& port, const RomNumber& rom, int page, std::size_t unclocked);
  // The slots to clock before `page`'s frame when the stream stopped short in the
  // page before it (then forgotten); 0 otherwise.
  std::size_t UnclockedBefore(const PortStateBlock& port, const RomNumber& rom, int page);

 private:
  friend void PlanFollowingPages(std::int32_t, std::uint8_t*, int, unsigned, unsigned);
  friend void ResetReadAhead();
  friend void WithdrawPlan(std::int32_t);

  const std::uint8_t* owner_ = nullptr;  // the PortStateBlock of the kept frames
  RomNumber rom_{};
  int nextPage_ = -1;
  std::size_t frameSlots_ = 0;
  std::vector<std::uint8_t> frames_;
  std::size_t taken_ = 0;  // bytes of frames_ already taken
  unsigned window_ = 0;    // pages of the stream's last exchange that read ahead; 0: none yet
  int shortPage_ = -1;     // the page in which the stream stopped short
  std::size_t unclocked_ = 0;

  const std::uint8_t* planOwner_ = nullptr;
  int plannedPage_ = -1;
  unsigned plannedFollowing_ = 0;
  unsigned plannedGuessed_ = 0;
};

}  // namespace vesk::generic
