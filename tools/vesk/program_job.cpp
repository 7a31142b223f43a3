#include "program_job.h"

#include <iomanip>
#include <iostream>
#include <sstream>

#include "bus_time.h"
#include "memory_kinds.h"
#include "output_choices.h"
#include "output_format.h"
#include "progress_bar.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

bool previewOnly = false;

// The job area of the StateBuffer, as the library's header describes the buffer: it
// follows the VESK_STATE_BUFFER_SIZE bytes of port state; the job bitmap at 8, the
// bitmap at the job's creation at 40, then 256 page entries of 35 bytes (status,
// length, 29 data bytes, add-file mask).
constexpr int kJobBitmap = 8;
constexpr int kCreationBitmap = 40;
constexpr int kEntries = 72;
constexpr int kEntrySize = 35;
constexpr int kMask = 31;

// Bus time at the standard timings of the device's speed: a programmed byte takes
// its 32 slots and a pulse, and each page is read before it is programmed.
constexpr int kSlotsPerProgrammedByte = 32;
constexpr int kSlotsPerPageRead = 36 * 8;

double SecondsPerByte(BusSpeed speed) {
  return kSlotsPerProgrammedByte * TimingsAt(speed).slotSeconds + kProgramPulseSeconds;
}
double SecondsPerPage(BusSpeed speed) { return kSlotsPerPageRead * TimingsAt(speed).slotSeconds; }

struct PendingPage {
  int page;
  std::string what;
  int bytes;  // bytes the page may need programmed
  bool relocated;
};

bool Bit(const unsigned char* bitmap, int page) { return (bitmap[page / 8] >> (page % 8) & 1) != 0; }

std::vector<PendingPage> PendingPages(unsigned char* stateBuffer, int pageCount, int& newPages) {
  const unsigned char* area = stateBuffer + VESK_STATE_BUFFER_SIZE;
  std::vector<PendingPage> pages;
  newPages = 0;
  for (int p = 0; p < pageCount; ++p) {
    const unsigned char* entry = area + kEntries + kEntrySize * p;
    const int status = entry[0] & 0x7F;
    const bool wasInUse = Bit(area + kCreationBitmap, p);
    if (Bit(area + kJobBitmap, p) && !wasInUse) ++newPages;
    if (status == 1) {
      pages.push_back({p, "packet of " + std::to_string(entry[1]) + " bytes", entry[1] + 3, wasInUse});
    } else if (status == 3) {
      const std::uint32_t mask = static_cast<std::uint32_t>(entry[kMask] | entry[kMask + 1] << 8 |
                                                            entry[kMask + 2] << 16 | entry[kMask + 3] << 24);
      int count = 0;
      for (int bit = 0; bit < 32; ++bit) count += (mask >> bit & 1u) != 0 ? 1 : 0;
      pages.push_back({p, "add-file bytes (" + std::to_string(count) + ")", count, false});
    } else if (status == 4) {
      pages.push_back({p, "add-file page completed as a packet", 3, false});
    }
  }
  return pages;
}

std::string Seconds(double s) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << s << " s";
  return text.str();
}

}  // namespace

void SetJobPreview(bool preview) { previewOnly = preview; }

WriteJob::WriteJob(FsDevice& fs) : fs_(fs) {
  if (!IsEpromKind(fs.device().family.memoryKind)) {
    // A rewritable device is written by the command itself: there is no job to show.
    if (previewOnly) throw ToolFailure(fs.Name() + ": vesk job shows program jobs of EPROM devices; this one is written directly");
    return;
  }
  fs.Check(LkCreateProgramJob(fs.handle(), fs.stateBuffer()), "opening a program job");
  open_ = true;
}

nlohmann::json WriteJob::Summary() const {
  if (!open_) return nullptr;
  int newPages = 0;
  const std::vector<PendingPage> pages = PendingPages(fs_.stateBuffer(), fs_.device().family.pageCount, newPages);
  nlohmann::json list = nlohmann::json::array();
  for (const PendingPage& p : pages) list.push_back({{"page", p.page}, {"what", p.what}, {"relocated", p.relocated}});
  return {{"pages", list}, {"new_pages_in_use", newPages}, {"programmed", !previewOnly}};
}

bool WriteJob::Finish(bool json) {
  if (!open_) {
    fs_.Finish();
    return true;
  }
  int newPages = 0;
  const std::vector<PendingPage> pages = PendingPages(fs_.stateBuffer(), fs_.device().family.pageCount, newPages);
  int bytes = 0;
  int relocated = 0;
  for (const PendingPage& p : pages) {
    bytes += p.bytes;
    relocated += p.relocated ? 1 : 0;
  }
  // Each relocation also programs a redirection byte; each new page an in-use bit.
  const BusSpeed speed = fs_.device().speed;
  const double estimate = bytes * SecondsPerByte(speed) + static_cast<double>(pages.size()) * SecondsPerPage(speed) +
                          (relocated + newPages) * SecondsPerByte(speed);
  if (previewOnly) {
    if (json) {
      WriteJson(std::cout, DeviceDocument(fs_.device(), {{"job", Summary()}}));
      return false;
    }
    std::cout << "program job for " << fs_.Name() << ": " << pages.size() << " pages, " << relocated
              << " relocated, " << newPages << " pages newly in use; about " << Seconds(estimate)
              << " of bus time at " << SpeedWord(speed) << " speed (not programmed)\n";
    for (const PendingPage& p : pages) {
      std::cout << "  page " << std::setw(3) << p.page << ": " << p.what
                << (p.relocated ? " (in use: relocated to a free page, then redirected)" : "") << '\n';
    }
    return false;
  }
  // The library programs the whole job in one call and reports nothing on the way, so
  // the bar (on a terminal's standard error only) says what is to come and is cleared
  // when the call returns.
  short r = 0;
  {
    const long total = static_cast<long>(pages.size());
    ProgressBar progress(std::cerr, ProgressAllowed(), total, total == 1 ? "page" : "pages",
                         total > 0 ? estimate / static_cast<double>(total) : 0.0, speed);
    r = LkDoProgramJob(fs_.handle(), fs_.stateBuffer());
  }
  if (r < 0) {
    // The pass programs the new state so that a cut or a failure shows the old one or
    // the new one: say which one the device now shows is not known, and what to do.
    try {
      fs_.Check(r, "programming the job");
    } catch (const ToolFailure& failure) {
      throw ToolFailure(std::string(failure.what()) +
                            "; the job was not completed: the device shows the state before the command or after "
                            "it (vesk ls tells), and the command may be run again",
                        failure.result().value_or(LibraryResult{r, ResultName(r, ResultGroup::FileSystem)}));
    }
  }
  fs_.Finish();
  if (!json) {
    std::cout << "programmed " << fs_.Name() << ": " << pages.size() << " of " << pages.size() << " pages, "
              << relocated << " relocated\n";
  }
  return true;
}

}  // namespace vesk::tool
