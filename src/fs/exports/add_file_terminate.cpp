// LkTerminateAddFile closes an add file for good: every page of its chain is marked in
// the program job to be completed as a one-page packet, the last page gets the link 0,
// and the directory entry receives the page count. Programmed, the file reads like any
// other file and takes no more bytes.
//
// The chain is followed as the job sees it, so bytes and links written in the same
// job count: the file is never cut short. The walk stops after as many pages as the
// device has (a longer chain is a loop: VESK_FS_ADD_FILE_CLOSED). A failure anywhere
// takes back what the call had put into the job.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory.h"
#include "fs/core/entry_update.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/pending/add_file_pages.h"
#include "fs/pending/job_snapshot.h"
#include "fs/pending/open_job.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr std::size_t kRawImage = 40;
constexpr std::size_t kRedirection = 32;  // raw image byte: the page's redirection, 0 = none
constexpr std::size_t kTrailer0 = 30;
constexpr std::size_t kTrailer1 = 31;
constexpr std::uint8_t kUnprogrammed = 0xFF;

// Marks every page of the chain; the page count, or a failure.
short MarkChain(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, std::uint8_t start) {
  BitmapCopy inUse{};
  const short bitmap = ReadBitmap(session, stateBuffer, spec, inUse);
  if (bitmap < 0) return bitmap;
  std::array<std::uint8_t, kRawImage> image{};
  std::uint8_t page = start;
  for (unsigned counted = 0; counted < spec.pageCount();) {
    short r = ReadRawPage(session, stateBuffer, image.data(), page);
    if (r < 0) return r;
    if (image[0] != kUnprogrammed || image[kTrailer0] != kUnprogrammed || image[kTrailer1] != kUnprogrammed ||
        image[kRedirection] != 0) {
      return VESK_FS_ADD_FILE_CLOSED;
    }
    ++counted;
    r = PrepareTerminatedPage(session, stateBuffer, page, image.data());
    if (r < 0) return r;
    if (r == VESK_NONE) return VESK_FS_ADD_FILE_CLOSED;  // the page holds something else
    const std::uint8_t link = image[kAddFileLink];
    if (link == kNoLink) {
      r = WriteAddFileByte(session, stateBuffer, page, kAddFileLink, 0, false);
      return r < 0 ? r : static_cast<short>(counted);
    }
    // A link 0 already ends the chain; a link beyond the device, or to a free page
    // (cut off while it was programmed), breaks it.
    if (link == 0) return static_cast<short>(counted);
    if (link > spec.highestDataPage() || !PageInUse(inUse, link)) return VESK_FS_ADD_FILE_CLOSED;
    page = link;
  }
  return VESK_FS_ADD_FILE_CLOSED;
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkTerminateAddFile(int session, unsigned char* stateBuffer,
                                                         unsigned char* fileEntry) {
  using namespace vesk::fs;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  const vesk::PortStateBlock port = checked.port;
  const vesk::DeviceSpec& spec = checked.spec;
  if (fileEntry == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(fileEntry);
  if (!ValidateName(file.name()) || (file.extension() & kExtensionMask) != kAddFileExtension) {
    return VESK_FS_BAD_NAME;
  }
  const vesk::JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return VESK_FS_BAD_OPERATION;

  for (unsigned h = 0; h < handle_layout::kCallerHandles; ++h) {
    const HandleRecord held = Handle(port, h);
    if (held.inUse() && std::memcmp(held.name(), file.name(), kNameLength) == 0 &&
        (held.extension() & kExtensionMask) == kAddFileExtension) {
      held.release();
      break;
    }
  }

  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  std::array<std::uint8_t, vesk::layout::kHandleRecordSize> scratch{};
  const HandleRecord record(scratch.data());
  StartRecord(record, file.name(), kAddFileExtension);
  short r = FindEntry(session, stateBuffer, spec, static_cast<std::uint8_t>(directory), record);
  if (r < 0) return r;
  if (record.pageCount() != 0) return VESK_FS_ADD_FILE_CLOSED;

  const JobSnapshot before(area);
  const short pages = MarkChain(session, stateBuffer, spec, record.startPage());
  r = pages;
  if (pages > 0) {
    r = UpdateEntry(session, stateBuffer, record, [pages](std::uint8_t* slot) {
      slot[kEntryPageCount] = static_cast<std::uint8_t>(pages);
    });
  }
  if (r < 0) {
    before.Restore();
    return r;
  }
  return VESK_OK;
}
