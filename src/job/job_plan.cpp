#include "job/job_plan.h"

#include <cstring>
#include <vector>

#include "dispatch/vesk32.h"
#include "fs/pending/job_area.h"
#include "fs/pending/open_job.h"
#include "job/redirection_path.h"

namespace vesk::job {

using fs::BitmapBit;
using fs::SetBitmapBit;
namespace {

bool Untouched(const JobArea& area, const DeviceView& view, unsigned t) {
  return !view.inUse[t] && !BitmapBit(area.creationBitmap(), t) && !BitmapBit(area.jobBitmap(), t) &&
         EntryOf(area, t).status() == EntryStatus::kNone && !EntryOf(area, t).marked() && !view.reserved[t];
}

bool Eligible(const JobArea& area, const DeviceView& view, unsigned t) {
  return Untouched(area, view, t) && view.DeviceValue(t) == 0 && !view.isProtected[t] && !view.redirectionProtected[t];
}

// The page whose content stands for `page` once the job is done: the device's
// redirection chain, except that a page with a redirection pending in the job goes
// on at the job's target (its device byte may be half programmed by a pass that was
// cut off: the job's value is the one it is being programmed to, never the partial
// one). `pending` tells whether a pending redirection was followed, which makes the
// end a page that nothing on the device shows yet. VESK_FS_CANNOT_PROGRAM for a
// chain that loops or leaves the device (to page 0 or beyond the last page).
short FinalPage(const JobArea& area, const DeviceView& view, unsigned page, bool& pending) {
  pending = false;
  for (unsigned steps = 0; steps <= view.pages; ++steps) {
    const PageEntry entry = EntryOf(area, page);
    const bool redirectedByJob = entry.status() == EntryStatus::kRedirect;
    const unsigned next = redirectedByJob ? entry.target() : view.redirection[page];
    if (next == 0) return static_cast<short>(page);
    if (next >= view.pages) return VESK_FS_CANNOT_PROGRAM;
    pending = pending || redirectedByJob;
    page = next;
  }
  return VESK_FS_CANNOT_PROGRAM;
}

short PlanPacket(const JobArea& area, const DeviceView& view, unsigned page) {
  PageEntry entry = EntryOf(area, page);
  if (entry.length() > entry_layout::kDataBytes) return VESK_FS_CANNOT_PROGRAM;
  bool pending = false;
  const short end = FinalPage(area, view, page, pending);
  if (end < 0) return end;
  const unsigned f = static_cast<unsigned>(end);
  if (f != page) {
    // The device (or a relocation of the job) already shows page f in place of the
    // page: the packet goes there, in place of whatever content was pending for f.
    const PageEntry at = EntryOf(area, f);
    const EntryStatus now = at.status();
    if (now != EntryStatus::kNone && now != EntryStatus::kPacket && now != EntryStatus::kTerminated) {
      return VESK_FS_CANNOT_PROGRAM;
    }
    const bool begun = at.marked();
    std::memcpy(at.bytes(), entry.bytes(), layout::kPageEntrySize);
    if (begun) at.setMark();
    entry.resetStatus(EntryStatus::kNone);
    entry = at;
  }
  // A relocation target that nothing shows yet takes the new content in place (the
  // programmer relocates it again when its bytes will not take it).
  const bool rewrite = entry.status() == EntryStatus::kPacket && !pending && BitmapBit(area.creationBitmap(), f);
  if (!rewrite && !view.isProtected[f]) return VESK_OK;
  return Relocate(area, view, f);
}

}  // namespace

bool BlankForGood(const JobArea& area, const DeviceView& view, unsigned page) {
  return page < view.pages && (view.reserved[page] || (Untouched(area, view, page) && view.DeviceValue(page) == 0));
}

std::uint8_t FindTarget(const JobArea& area, const DeviceView& view, unsigned page) {
  const std::uint8_t from = view.DeviceValue(page);
  // A value naming the page itself reads as no redirection: safe on the way too.
  const auto blank = [&](unsigned u) { return u == page || BlankForGood(area, view, u); };
  std::uint8_t fallback = 0;
  for (unsigned t = 1; t < view.pages; ++t) {
    if (!Eligible(area, view, t) || (from & ~t) != 0) continue;
    const std::uint8_t target = static_cast<std::uint8_t>(t);
    if (target == from || !SafeRedirectionPath(from, target, blank).empty()) return target;
    if (fallback == 0) fallback = target;
  }
  return fallback;
}

short Relocate(const JobArea& area, const DeviceView& view, unsigned page) {
  if (view.redirectionProtected[page]) return VESK_FS_CANNOT_PROGRAM;
  const std::uint8_t t = FindTarget(area, view, page);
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
        const unsigned now = view.DeviceValue(p);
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
