#include "job/job_plan.h"

#include <cstring>
#include <vector>

#include "dispatch/page_entry.h"
#include "dispatch/vesk32.h"
#include "fs/open_job.h"

namespace vesk::job {

using fs::BitmapBit;
using fs::SetBitmapBit;
namespace {

bool Eligible(const JobArea& area, const DeviceView& view, unsigned t) {
  return !view.inUse[t] && !BitmapBit(area.creationBitmap(), t) && !BitmapBit(area.jobBitmap(), t) &&
         EntryOf(area, t).status() == EntryStatus::kNone && !EntryOf(area, t).marked() && view.redirection[t] == 0 &&
         !view.isProtected[t] && !view.redirectionProtected[t];
}

// The page the device's redirection chain from `page` ends at; VESK_FS_CANNOT_PROGRAM
// for a chain that loops or leaves the device (to page 0 or beyond the last page).
short ChainEnd(const DeviceView& view, unsigned page) {
  for (unsigned steps = 0; steps <= view.pages; ++steps) {
    const unsigned next = view.redirection[page];
    if (next == 0) return static_cast<short>(page);
    if (next >= view.pages) return VESK_FS_CANNOT_PROGRAM;
    page = next;
  }
  return VESK_FS_CANNOT_PROGRAM;
}

short PlanPacket(const JobArea& area, const DeviceView& view, unsigned page) {
  PageEntry entry = EntryOf(area, page);
  if (entry.length() > entry_layout::kDataBytes) return VESK_FS_CANNOT_PROGRAM;
  const short end = ChainEnd(view, page);
  if (end < 0) return end;
  const unsigned f = static_cast<unsigned>(end);
  if (f != page) {
    // The device already shows page f in place of the page: the packet goes there.
    const PageEntry at = EntryOf(area, f);
    if (at.status() != EntryStatus::kNone) return VESK_FS_CANNOT_PROGRAM;
    std::memcpy(at.bytes(), entry.bytes(), layout::kPageEntrySize);
    entry.resetStatus(EntryStatus::kNone);
    entry = at;
  }
  const bool rewrite = entry.status() == EntryStatus::kPacket && BitmapBit(area.creationBitmap(), f);
  if (!rewrite && !view.isProtected[f]) return VESK_OK;
  return Relocate(area, view, f);
}

}  // namespace

std::uint8_t FindTarget(const JobArea& area, const DeviceView& view) {
  for (unsigned t = 1; t < view.pages; ++t) {
    if (Eligible(area, view, t)) return static_cast<std::uint8_t>(t);
  }
  return 0;
}

short Relocate(const JobArea& area, const DeviceView& view, unsigned page) {
  if (view.redirectionProtected[page]) return VESK_FS_CANNOT_PROGRAM;
  const std::uint8_t t = FindTarget(area, view);
  if (t == 0) return VESK_FS_FULL;
  const PageEntry from = EntryOf(area, page);
  const PageEntry to = EntryOf(area, t);
  std::memcpy(to.bytes(), from.bytes(), layout::kPageEntrySize);
  to.resetStatus(from.status());
  SetBitmapBit(area.jobBitmap(), t);
  from.resetStatus(EntryStatus::kRedirect);
  from.data()[0] = t;
  SetRank(from, CommitRank::kData);
  return VESK_OK;
}

short PlanJob(const JobArea& area, const DeviceView& view, const PageReader& read) {
  // Planned on a copy; the job area takes the plan only when all of it holds.
  std::vector<std::uint8_t> copy(area.bytes(), area.bytes() + layout::kJobAreaSize);
  const JobArea work(copy.data());
  std::vector<bool> earlier(job_area::kPages);
  for (unsigned p = 0; p < job_area::kPages; ++p) earlier[p] = EntryOf(work, p).status() == EntryStatus::kRedirect;
  for (unsigned p = 0; p < view.pages; ++p) {
    const PageEntry entry = EntryOf(work, p);
    short r = VESK_OK;
    switch (entry.status()) {
      case EntryStatus::kPacket:
      case EntryStatus::kTerminated: r = PlanPacket(work, view, p); break;
      case EntryStatus::kAddFileBytes:
        // Single bytes land at fixed positions: a redirected page cannot take them.
        if (view.redirection[p] != 0 || view.isProtected[p]) r = VESK_FS_CANNOT_PROGRAM;
        break;
      case EntryStatus::kRedirect: {
        const unsigned t = entry.target();
        const unsigned now = view.redirection[p];
        if (t == 0 || t >= view.pages || t == p) r = VESK_FS_CANNOT_PROGRAM;
        // The redirection byte can only lose bits: the current value must be part of the new.
        else if ((now & ~t) != 0 || (view.redirectionProtected[p] && now != t)) r = VESK_FS_CANNOT_PROGRAM;
        break;
      }
      default: break;
    }
    if (r < 0) return r;
  }
  // Pages beyond the device can hold nothing.
  for (unsigned p = view.pages; p < job_area::kPages; ++p) EntryOf(work, p).resetStatus(EntryStatus::kNone);
  const short ranked = RankNewRedirections(work, earlier, view, read);
  if (ranked < 0) return ranked;
  std::memcpy(area.bytes(), copy.data(), copy.size());
  return VESK_OK;
}

}  // namespace vesk::job
