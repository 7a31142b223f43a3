/*
 * Lets the open job of the current device answer reads, packet writes, bitmap accesses and page
 * releases. Each hook first asks for that job and, without one, reports that it did not act. The
 * page entries and the job bitmap are the shared state: packet writes fill entries, reads are
 * served from them, and storing a bitmap drops unmarked entries of pages it leaves free.
 */
#include "fs/pending/job_hooks.h"

#include <cstring>

#include "fs/pending/job_area.h"
#include "fs/pending/open_job.h"

namespace vesk::fs {
namespace {

// True when a pending redirection of the job names `page`: the page holds (or is
// about to hold) another page's content and must stay taken until the job is done.
bool RedirectionTarget(const JobArea& area, unsigned page) {
  // Redirections are stored at the source page only, so finding out whether a page is a target
  // takes a scan of all 256 entries.
  for (unsigned p = 0; p < job_area::kPages; ++p) {
    const PageEntry entry = EntryOf(area, p);
    if (entry.status() == EntryStatus::kRedirect && entry.target() == page) return true;
  }
  return false;
}

}  // namespace

// For a redirection, `page` is changed to the target and nothing is copied; the target's own entry
// is not looked at in this call. Single add-file bytes are not a packet and count as not pending.
JobRead JobReadPacket(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t& page, std::uint8_t* dataOut,
                      std::uint8_t& length) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return JobRead::kNotPending;
  const PageEntry entry = EntryOf(area, page);
  switch (entry.status()) {
    case EntryStatus::kPacket:
    case EntryStatus::kTerminated:
      // A longer length is a garbled entry: the device's page is the better answer.
      if (entry.length() > entry_layout::kDataBytes) return JobRead::kNotPending;
      length = entry.length();
      std::memcpy(dataOut, entry.data(), length);
      return JobRead::kServed;
    case EntryStatus::kRedirect: page = entry.target(); return JobRead::kRedirected;
    default: return JobRead::kNotPending;
  }
}

JobRead JobReadImage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t& page, PageImage& image) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return JobRead::kNotPending;
  const PageEntry entry = EntryOf(area, page);
  // The redirection is handled before EntryImage, because its data bytes hold a target page and
  // not page content.
  if (entry.status() == EntryStatus::kRedirect) {
    page = entry.target();
    return JobRead::kRedirected;
  }
  return EntryImage(entry, page, image) ? JobRead::kServed : JobRead::kNotPending;
}

bool JobTakesPacketWrite(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                         const std::uint8_t* data, std::uint8_t length) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return false;
  // A page the job redirects takes the new packet at its target, which the
  // redirection will make visible.
  PageEntry entry = EntryOf(area, page);
  // If page 7 is redirected to page 12, the packet goes into entry 12 and entry 7 keeps its
  // redirection. Only one step is followed.
  if (entry.status() == EntryStatus::kRedirect) entry = EntryOf(area, entry.target());
  entry.setStatus(EntryStatus::kPacket);
  entry.setLength(length);
  // Filling all 29 bytes first keeps remains of an earlier, longer packet out of the positions
  // past `length`.
  std::memset(entry.data(), kUnprogrammedByte, entry_layout::kDataBytes);
  if (length != 0) std::memcpy(entry.data(), data, length);
  return true;
}

bool JobBitmap(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t* bitmapOut) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return false;
  std::memcpy(bitmapOut, area.jobBitmap(), job_area::kBitmapBytes);
  return true;
}

bool JobTakesBitmap(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bitmap) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return false;
  for (unsigned byte = 0; byte < job_area::kBitmapBytes; ++byte) {
    // Bits set in the creation bitmap cannot be cleared by the caller: 0x01 stored over a creation
    // byte of 0x06 gives 0x07.
    area.jobBitmap()[byte] = static_cast<std::uint8_t>(bitmap[byte] | area.creationBitmap()[byte]);
  }
  for (unsigned page = 0; page < job_area::kPages; ++page) {
    if (BitmapBit(area.jobBitmap(), page)) continue;
    // A redirection target gets its bit back even if the caller cleared it, so its page is not
    // handed out while the redirection is pending.
    if (RedirectionTarget(area, page)) {
      SetBitmapBit(area.jobBitmap(), page);
      continue;
    }
    const PageEntry entry = EntryOf(area, page);
    // The page is free now, so its pending content is dropped, except when the entry carries the
    // programming mark.
    if (!entry.marked()) entry.resetStatus(EntryStatus::kNone);
  }
  return true;
}

// Only an unmarked packet entry that is no redirection target is dropped. The answer is true only
// if the creation bitmap also has the page clear; a page set there loses its pending packet but is
// not reported as released.
bool JobReleasesPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return false;
  const PageEntry entry = EntryOf(area, page);
  if (entry.marked() || entry.status() != EntryStatus::kPacket || RedirectionTarget(area, page)) return false;
  entry.resetStatus(EntryStatus::kNone);
  return !BitmapBit(area.creationBitmap(), page);
}

}  // namespace vesk::fs
