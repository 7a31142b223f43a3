// LkDoProgramJob programs everything the open job holds into its device, in three
// phases so that a pass cut off at any slot leaves every page either old or new
// (at worst some pages marked in use that nothing reaches):
//
//  1. the in-use bits of every page the job newly uses (pages with pending content,
//     relocation targets, pages allocated without content);
//  2. the content of every page that nothing on the device references yet: packets
//     for free pages (relocation targets among them) and add-file bytes on pages the
//     job added;
//  3. the commits: add-file bytes and conversions on pages already in use, then the
//     redirections, each after its target holds the new content, in the planner's
//     commit ranks (commit_order.h): directory pages that gain entries before those
//     that lose entries; within a rank the root's last.
//
// Every decision is taken before the first pulse (job_plan.h) and kept in the job's
// entries; each step done sets its entry to status 0, so running the job again from
// the same StateBuffer goes on where an interrupted pass stopped. A byte that will not
// program (VESK_BUS_ALREADY_ZERO, or VESK_BUS_DEVICE_FAILED once its bits stop moving:
// bytes that a slow device leaves half programmed are finished in place) on a page of
// phase 2 relocates that page, at most kProgrammingRelocations times a pass: a device
// whose fresh pages refuse their bytes one after another is failing, and spending
// more of its pages would only fill it. Beyond that the pass stops with
// VESK_FS_CANNOT_PROGRAM, the job still open and nothing it programmed visible.
#include <algorithm>
#include <array>
#include <vector>

#include "bus/memory_selection.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "family/memory_kind.h"
#include "fs/core/page_cache.h"
#include "fs/core/port_check.h"
#include "fs/pending/job_area.h"
#include "fs/pending/open_job.h"
#include "fs/pending/page_image.h"
#include "job/commit_order.h"
#include "job/device_view.h"
#include "job/job_plan.h"
#include "job/page_programmer.h"
#include "job/redirection_path.h"

namespace vesk::job {

using fs::BitmapBit;
using fs::SetBitmapBit;
using fs::PageImage;
using fs::EntryImage;
namespace {

constexpr unsigned kStepLimit = 20480;
constexpr unsigned kProgrammingRelocations = 4;
constexpr int kBusWalkLimit = 4096;
constexpr std::uint32_t kWholePage = 0xFFFFFFFFu;
// Pages programmed in one run at most: 2 KB, well within a programming block.
constexpr unsigned kRunPages = 64;

// Every device on the bus must be an EPROM device (programming pulses would harm the
// others); a family the table does not know counts as not EPROM.
bool OnlyEpromDevices(std::int32_t session, std::uint8_t* stateBuffer) {
  short r = LkFirst(session, stateBuffer);
  for (int walked = 0; r >= 1 && walked < kBusWalkLimit; ++walked) {
    DeviceSpec spec;
    if (ReadDeviceMemory(session, stateBuffer, &spec) != VESK_OK || !IsEpromKind(spec.memoryKind())) return false;
    r = LkNext(session, stateBuffer);
  }
  return true;
}

bool MakeCurrent(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* rom) {
  std::array<short, job_area::kRomBytes> elements{};
  for (std::size_t i = 0; i < job_area::kRomBytes; ++i) elements[i] = rom[i];
  return LkRom(session, stateBuffer, elements.data()) == VESK_OK;
}

class Pass {
 public:
  Pass(std::int32_t session, std::uint8_t* stateBuffer, const JobArea& area, DeviceView& view)
      : area_(area), view_(view), programmer_(session, stateBuffer, view) {}

  short Run() {
    // Taken before this pass marks its pages in use.
    const std::array<bool, 256> unusedOnDevice = Unused();
    short r = InUseBits();
    // The pages of the content phase are checked before they are programmed: read
    // them in streams of consecutive pages first, except those the pass knows blank.
    std::array<bool, 256> content{};
    for (unsigned p = 0; p < view_.pages; ++p) {
      content[p] = !CommitPage(p) && EntryOf(area_, p).status() != EntryStatus::kNone;
      if (content[p] && unusedOnDevice[p] && ProgramsEveryByte(p)) {
        programmer_.TakeAsBlank(p);
        content[p] = false;
      }
    }
    if (r >= 0) programmer_.ReadAhead(content);
    unsigned singly = 0;  // pages below this one go one at a time
    for (unsigned p = 0; r >= 0 && p < view_.pages; ++p) {
      if (CommitPage(p)) continue;
      if (p >= singly) {
        const unsigned end = WholePagesFrom(p);
        if (end - p > 1 && ContentRun(p, end)) {
          p = end - 1;
          continue;
        }
        singly = end;
      }
      r = Content(p);
    }
    // Bytes and conversions on pages in use first, then the redirections.
    for (unsigned p = 0; r >= 0 && p < view_.pages; ++p) {
      if (CommitPage(p) && EntryOf(area_, p).status() != EntryStatus::kRedirect) r = Commit(p);
    }
    const std::vector<unsigned> order = RedirectionOrder();
    for (std::size_t i = 0; r >= 0 && i < order.size(); ++i) r = Commit(order[i]);
    return r;
  }

 private:
  bool PreJob(unsigned p) const { return BitmapBit(area_.creationBitmap(), p); }
  // Pages whose programming makes the job's change visible.
  bool CommitPage(unsigned p) const {
    const EntryStatus s = EntryOf(area_, p).status();
    return s == EntryStatus::kRedirect || ((s == EntryStatus::kAddFileBytes || s == EntryStatus::kTerminated) && PreJob(p));
  }
  bool Step() { return ++steps_ <= kStepLimit; }

  // The pages the device does not show in use. They hold nothing the library
  // wrote: a pass programs a page's in-use bit before any byte of its content, and a
  // pass cut off after that finds the bit programmed.
  std::array<bool, 256> Unused() const {
    std::array<bool, 256> unused{};
    for (unsigned p = 0; p < view_.pages; ++p) unused[p] = !view_.inUse[p];
    return unused;
  }

  // Whether the page's whole packet has no 0xFF byte: programming it then sends every
  // byte, and the read-back after each pulse shows a byte the device holds at 0 where
  // the packet needs a 1, so reading the page first would find nothing more.
  bool ProgramsEveryByte(unsigned p) const {
    const PageEntry entry = EntryOf(area_, p);
    if (entry.status() != EntryStatus::kPacket && entry.status() != EntryStatus::kTerminated) return false;
    PageImage image{};
    if (!EntryImage(entry, static_cast<std::uint8_t>(p), image)) return false;
    return std::find(image.begin(), image.end(), fs::kUnprogrammedByte) == image.end();
  }

  // The pending redirections by their commit rank (commit_order.h), and within a
  // rank by the page whose device chain leads to them, from the highest down: the
  // root (page 0, wherever the device has moved it) is the top of every path and
  // commits last among its rank.
  std::vector<unsigned> RedirectionOrder() const {
    std::array<unsigned, 256> origin{};
    for (unsigned p = 0; p < view_.pages; ++p) origin[p] = p;
    for (unsigned q = view_.pages; q-- > 0;) {
      unsigned page = q;
      for (unsigned steps = 0; steps < view_.pages && view_.redirection[page] != 0; ++steps) {
        page = view_.redirection[page];
        if (page >= view_.pages) break;
        origin[page] = std::min(origin[page], q);
      }
    }
    std::vector<unsigned> order;
    for (unsigned p = 0; p < view_.pages; ++p) {
      if (EntryOf(area_, p).status() == EntryStatus::kRedirect) order.push_back(p);
    }
    std::sort(order.begin(), order.end(), [this, &origin](unsigned a, unsigned b) {
      const CommitRank rankA = RankOf(EntryOf(area_, a));
      const CommitRank rankB = RankOf(EntryOf(area_, b));
      if (rankA != rankB) return rankA < rankB;
      return origin[a] != origin[b] ? origin[a] > origin[b] : a > b;
    });
    return order;
  }

  short InUseBits() {
    std::array<bool, 256> pages{};
    for (unsigned p = 0; p < view_.pages; ++p) {
      const EntryStatus s = EntryOf(area_, p).status();
      pages[p] = BitmapBit(area_.jobBitmap(), p) || s == EntryStatus::kPacket || s == EntryStatus::kRedirect ||
                 s == EntryStatus::kAddFileBytes || s == EntryStatus::kTerminated;
    }
    const short r = programmer_.MarkInUse(pages);
    if (r < 0) return r;
    // Recorded, so that the job and a later pass know these pages are taken.
    for (unsigned p = 0; p < view_.pages; ++p) {
      if (pages[p]) SetBitmapBit(area_.jobBitmap(), p);
    }
    return VESK_OK;
  }

  // One past the run of consecutive pages from `p` on whose whole packets the content
  // phase programs, at most kRunPages of them.
  unsigned WholePagesFrom(unsigned p) const {
    unsigned end = p;
    while (end < view_.pages && end - p < kRunPages && !CommitPage(end)) {
      const EntryStatus s = EntryOf(area_, end).status();
      if (s != EntryStatus::kPacket && s != EntryStatus::kTerminated) break;
      ++end;
    }
    return end;
  }

  // Programs the pages [first, end) in runs that continue over their page ends. True
  // when every page is done; false leaves them, as they now are, to Content one by one.
  bool ContentRun(unsigned first, unsigned end) {
    std::vector<PageImage> images(end - first);
    for (unsigned p = first; p < end; ++p) {
      if (!Step()) return false;
      if (!EntryImage(EntryOf(area_, p), static_cast<std::uint8_t>(p), images[p - first])) return false;
    }
    for (unsigned p = first; p < end; ++p) EntryOf(area_, p).setMark();
    if (programmer_.ProgramPages(first, images) != VESK_OK) return false;
    for (unsigned p = first; p < end; ++p) EntryOf(area_, p).resetStatus(EntryStatus::kNone);
    return true;
  }

  short Content(unsigned p) {
    for (;;) {
      if (!Step()) return VESK_FS_CANNOT_PROGRAM;
      const PageEntry entry = EntryOf(area_, p);
      const EntryStatus status = entry.status();
      if (status == EntryStatus::kNone) return VESK_OK;
      PageImage image{};
      if (!EntryImage(entry, static_cast<std::uint8_t>(p), image)) return VESK_OK;  // not ours to program
      const bool bytes = status == EntryStatus::kAddFileBytes;
      entry.setMark();
      const short r = programmer_.ProgramPage(p, image, bytes ? entry.mask() : kWholePage);
      if (r == VESK_OK) {
        entry.resetStatus(EntryStatus::kNone);
        return VESK_OK;
      }
      if (bytes && (r == VESK_BUS_ALREADY_ZERO || r == VESK_BUS_DEVICE_FAILED)) return VESK_FS_CANNOT_PROGRAM;
      if (r != VESK_BUS_ALREADY_ZERO && r != VESK_BUS_DEVICE_FAILED) return MapProgrammingResult(r);
      // The page will not take the packet: a new target takes it, and this page is
      // redirected there once the target holds it.
      if (++relocations_ > kProgrammingRelocations) return VESK_FS_CANNOT_PROGRAM;
      const short moved = Relocate(area_, view_, p);
      if (moved < 0) return moved;
      const unsigned t = EntryOf(area_, p).target();
      std::array<bool, 256> target{};
      target[t] = true;
      const short marked = programmer_.MarkInUse(target);
      if (marked < 0) return marked;
      p = t;
    }
  }

  short Commit(unsigned p) {
    if (!Step()) return VESK_FS_CANNOT_PROGRAM;
    const PageEntry entry = EntryOf(area_, p);
    short r = VESK_OK;
    if (entry.status() == EntryStatus::kRedirect) {
      r = Redirect(p, entry.target());
    } else {
      PageImage image{};
      if (!EntryImage(entry, static_cast<std::uint8_t>(p), image)) return VESK_OK;
      entry.setMark();
      r = programmer_.ProgramPage(p, image, entry.status() == EntryStatus::kAddFileBytes ? entry.mask() : kWholePage);
      if (r == VESK_BUS_ALREADY_ZERO || r == VESK_BUS_DEVICE_FAILED) return VESK_FS_CANNOT_PROGRAM;
      if (r < 0) r = MapProgrammingResult(r);
    }
    if (r < 0) return r;
    entry.resetStatus(EntryStatus::kNone);
    return VESK_OK;
  }

  // Programs the page's redirection byte over blank pages where it can. When the
  // pass fails on the way, the byte may show any value of the path: the pages those
  // values name are kept out of use in the job, so that nothing written before the
  // pass is run again puts content where the unfinished byte points.
  short Redirect(unsigned p, std::uint8_t target) {
    const std::vector<std::uint8_t> path = SafeRedirectionPath(
        view_.DeviceValue(p), target, [this, p](unsigned u) { return u == p || BlankForGood(area_, view_, u); });
    const short r = programmer_.Redirect(p, target, path);
    if (r < 0) {
      for (const std::uint8_t value : path) {
        if (value != p) SetBitmapBit(area_.jobBitmap(), value);
      }
    }
    return r;
  }

  JobArea area_;
  DeviceView& view_;
  PageProgrammer programmer_;
  unsigned steps_ = 0;
  unsigned relocations_ = 0;  // made because a page would not take its bytes
};

}  // namespace
}  // namespace vesk::job

extern "C" VESK_EXPORT short VESK_API LkDoProgramJob(int session, unsigned char* stateBuffer) {
  using namespace vesk;
  using namespace vesk::job;
  if (!fs::ValidPort(session, stateBuffer) || GetStateBuffer(session, stateBuffer) == nullptr) {
    return VESK_NO_SESSION;
  }
  const JobArea area = GetJobArea(session, stateBuffer);
  if (!area) return VESK_FS_BAD_OPERATION;
  // Without an open job the job device's bytes mean nothing: select nothing by them.
  if (!ProgramJobOpen(stateBuffer)) return VESK_FS_NO_JOB;
  // The job's device becomes current first, whichever device a search left current.
  if (!MakeCurrent(session, stateBuffer, area.jobDevice())) return VESK_FS_WRONG_USE;
  DeviceSpec spec;
  short r = DeviceCheck(session, stateBuffer, kDeviceCheckWrite, spec.view());
  if (r != VESK_OK) return r;
  const bool onlyEprom = OnlyEpromDevices(session, stateBuffer);
  if (!MakeCurrent(session, stateBuffer, area.jobDevice())) return VESK_FS_WRONG_USE;
  if (!onlyEprom) return VESK_FS_NOT_EPROM;

  RomNumber rom{};
  std::copy(area.jobDevice(), area.jobDevice() + rom.size(), rom.begin());
  // The redirection bytes as the session's map holds them (the job's opening filled
  // it), so that the pass does not read them again.
  std::array<std::uint8_t, 256> mapped{};
  const std::uint8_t* known = KnownRedirections(session, rom, spec, mapped);
  fs::ResetPageCache();
  DeviceView view;
  r = ReadDeviceView(session, stateBuffer, spec, view, known);
  fs::ResetPageCache();
  if (r < 0) return r;
  PageProgrammer reader(session, stateBuffer, view);
  r = PlanJob(area, view, [&reader](unsigned page, PageImage& image) { return reader.ReadPage(page, image); });
  if (r < 0) return r;
  r = Pass(session, stateBuffer, area, view).Run();
  // Whatever the pass changed, the cache must not answer for the device now.
  fs::ResetPageCache();
  if (r < 0) return r;
  // The view holds every redirection byte as the pass left it: the reads that follow
  // go through the redirections without asking the device for them again.
  MapRedirections(session, rom, view);
  SetProgramJobFlag(stateBuffer, 0);
  return VESK_OK;
}
