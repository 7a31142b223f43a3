// LkCreateProgramJob opens a program job for the port's current EPROM device: the
// job area starts with the device's page bitmap (twice: the one file operations
// change, and the one as it was) and no pending page. Pages that a redirection byte
// cut off on its way names (device_view.h) count as in use: the job never gives them
// content, so the unfinished byte keeps naming a page that holds nothing.
#include <array>
#include <cstring>

#include "bus/memory_selection.h"
#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/memory_kind.h"
#include "fs/core/bitmap.h"
#include "fs/core/page_cache.h"
#include "fs/core/port_check.h"
#include "fs/pending/job_area.h"
#include "fs/pending/open_job.h"
#include "fs/pending/page_image.h"
#include "job/device_view.h"

extern "C" VESK_EXPORT short VESK_API LkCreateProgramJob(int session, unsigned char* stateBuffer) {
  using namespace vesk;
  if (!fs::ValidPort(session, stateBuffer) || GetStateBuffer(session, stateBuffer) == nullptr) {
    return VESK_NO_SESSION;
  }
  const JobArea area = GetJobArea(session, stateBuffer);
  if (!area) return VESK_FS_BAD_OPERATION;
  if (LkPortSetup(session) != 1) return VESK_FS_BUS_FAILED;
  DeviceSpec spec;
  if (ReadDeviceMemory(session, stateBuffer, &spec) != VESK_OK) return VESK_BUS_NOT_ALLOWED;
  RomNumber rom{};
  if (!ReadCurrentRom(session, stateBuffer, &rom)) return VESK_BUS_NOT_ALLOWED;

  SetProgramJobFlag(stateBuffer, 0);  // an open job of this buffer is dropped
  if (!IsEpromKind(spec.memoryKind())) return VESK_FS_NOT_ALLOWED;
  // The redirection bytes as the session's map holds them (an earlier job of the
  // session filled it), so that they are not read again.
  std::array<std::uint8_t, 256> mapped{};
  const std::uint8_t* known = job::KnownRedirections(session, rom, spec, mapped);
  fs::ResetPageCache();
  // The view first: its stream of status pages holds the bitmap's, which the bitmap's
  // read then takes from the page cache.
  job::DeviceView view;
  short r = job::ReadDeviceView(session, stateBuffer, spec, view, known);
  if (r < 0) {
    fs::ResetPageCache();
    return r;
  }
  fs::BitmapCopy bitmap{};
  r = fs::ReadBitmap(session, stateBuffer, spec, bitmap);
  fs::ResetPageCache();
  if (r < 0) return r;
  // The view's redirection bytes serve the job's reads through redirected pages.
  job::MapRedirections(session, rom, view);
  for (unsigned page = 0; page < view.pages; ++page) {
    if (view.reserved[page]) fs::SetBitmapBit(bitmap.data(), page);
  }
  std::memcpy(area.jobBitmap(), bitmap.data(), job_area::kBitmapBytes);
  std::memcpy(area.creationBitmap(), bitmap.data(), job_area::kBitmapBytes);
  for (unsigned page = 0; page < job_area::kPages; ++page) {
    const PageEntry entry = EntryOf(area, page);
    entry.resetStatus(EntryStatus::kNone);
    std::memset(entry.data(), fs::kUnprogrammedByte, entry_layout::kDataBytes);
  }
  std::memcpy(area.jobDevice(), rom.data(), rom.size());
  SetProgramJobFlag(stateBuffer, 1);
  return VESK_OK;
}
