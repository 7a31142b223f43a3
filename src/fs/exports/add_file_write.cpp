// LkWriteAddFile: bytes into an add file of an EPROM device, inside the open program
// job. An append writes only positions and links that are still unprogrammed; a
// write at an offset ANDs each byte into what the position holds. Either way no bit
// is ever asked to go from 0 to 1 (docs/fs-format.md, "Add files").
//
// Decisions of this library:
//  - operations other than 0 (write at an offset) and 1 (append), a negative length,
//    and a length without data are refused (VESK_FS_BAD_OPERATION) before anything
//    is written;
//  - the room the call needs (pages for the gap and the data) is checked before the
//    first byte; a later failure takes back every byte, link and page of the call,
//    and for a new file its directory entry and start page as well: a failed call
//    writes nothing;
//  - a new file is recorded in its handle (opened flag) only when the call succeeds,
//    so a retry through the same handle after a failure starts the file afresh and
//    adds its one entry;
//  - a chain walk stops after as many pages as the device has; a chain longer than
//    that, a link 0 (a terminated page), a link beyond the device or a link to a
//    free page (one cut off while it was programmed) is a damaged or terminated file
//    (VESK_FS_ADD_FILE_CLOSED).
#include <array>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory_append.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/pending/add_file_pages.h"
#include "fs/pending/job_snapshot.h"
#include "fs/pending/open_job.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr short kAtOffset = 0;
constexpr short kAppend = 1;
constexpr std::size_t kRawImage = 40;
constexpr std::uint8_t kUnprogrammed = 0xFF;

// Where the next byte goes: a page of the chain, a position on it, the index of the
// file byte at that position, and how many pages the chain has up to that page.
struct Cursor {
  std::uint8_t page = 0;
  std::uint8_t position = kAddFileFirstPosition;
  int index = 0;
  int chainPages = 1;
};

class AddFileWriter {
 public:
  AddFileWriter(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, BitmapCopy& bitmap)
      : session_(session), stateBuffer_(stateBuffer), spec_(spec), bitmap_(bitmap) {}

  // Walks the whole existing chain, leaving the cursor at the byte at `offset` (op
  // 0) or behind the last written byte (op 1), and counting the chain's pages.
  // VESK_OK; VESK_FS_ADD_FILE_CLOSED; read errors.
  short Position(std::uint8_t startPage, short op, int offset, Cursor& at) {
    std::array<std::uint8_t, kRawImage> image{};
    std::uint8_t page = startPage;
    int index = -1;
    bool found = false;
    at = Cursor{};
    at.chainPages = 0;
    for (unsigned visited = 0; visited < spec_.pageCount(); ++visited) {
      const short r = ReadRawPage(session_, stateBuffer_, image.data(), page);
      if (r < 0) return r;
      if (image[0] != kUnprogrammed) return VESK_FS_ADD_FILE_CLOSED;
      ++at.chainPages;
      const std::uint8_t link = image[kAddFileLink];
      if (link == 0 || (link != kNoLink && (link > spec_.highestDataPage() || !PageInUse(bitmap_, link)))) {
        return VESK_FS_ADD_FILE_CLOSED;
      }
      if (op == kAppend && link == kNoLink) {
        std::uint8_t highest = 0;
        for (std::uint8_t p = kAddFileFirstPosition; p <= kAddFileLastDataPosition; ++p) {
          if (image[p] != kUnprogrammed) highest = p;
        }
        at.page = page;
        at.position = static_cast<std::uint8_t>(highest + 1);
        at.index = (at.chainPages - 1) * kPayload + highest;
        return VESK_OK;
      }
      if (op != kAppend && !found) {
        at.page = page;
        if (offset <= index + kPayload) {
          at.position = static_cast<std::uint8_t>(offset - index);
          at.index = offset;
          found = true;
        } else {
          index += kPayload;
          at.position = kAddFileLink;  // past the last data position: a gap goes on from here
          at.index = index;
        }
      }
      if (link == kNoLink) return VESK_OK;
      page = link;
    }
    return VESK_FS_ADD_FILE_CLOSED;
  }

  // Moves to the page that follows the current one: the chain's next page when there
  // is one, else the lowest free page, linked behind the current page.
  short NextPage(Cursor& at) {
    std::array<std::uint8_t, kRawImage> image{};
    const short read = ReadRawPage(session_, stateBuffer_, image.data(), at.page);
    if (read < 0) return read;
    std::uint8_t next = image[kAddFileLink];
    if (next == kNoLink) {
      std::uint8_t unused = 0;
      next = 0;
      FindFreePages(bitmap_, next, unused, spec_.highestDataPage());
      // A link of 0xFF means "none", so page 255 can never follow another page.
      if (next == 0 || next == kNoLink) return VESK_FS_FULL;
      const short r = WriteAddFileByte(session_, stateBuffer_, at.page, kAddFileLink, next, false);
      if (r < 0) return r;
      ++at.chainPages;
    } else if (next == 0 || next > spec_.highestDataPage()) {
      return VESK_FS_ADD_FILE_CLOSED;
    }
    MarkPage(session_, stateBuffer_, spec_, next, true, bitmap_);
    at.page = next;
    at.position = kAddFileFirstPosition;
    return VESK_OK;
  }

  // Moves on to the file byte `offset`, leaving the positions passed over unwritten.
  short Gap(Cursor& at, int offset) {
    while (at.index < offset) {
      ++at.index;
      ++at.position;
      if (at.position > kAddFileLastDataPosition) {
        const short r = NextPage(at);
        if (r < 0) return r;
      }
    }
    return VESK_OK;
  }

  short Write(Cursor& at, const std::uint8_t* data, int length, bool andWith) {
    MarkPage(session_, stateBuffer_, spec_, at.page, true, bitmap_);
    for (int i = 0; i < length; ++i) {
      if (at.position > kAddFileLastDataPosition) {
        const short r = NextPage(at);
        if (r < 0) return r;
      }
      const short r = WriteAddFileByte(session_, stateBuffer_, at.page, at.position, data[i], andWith);
      if (r < 0) return r;
      ++at.position;
    }
    return VESK_OK;
  }

 private:
  std::int32_t session_;
  std::uint8_t* stateBuffer_;
  const vesk::DeviceSpec& spec_;
  BitmapCopy& bitmap_;
};

// Pages the call adds to the chain: the data end at file byte `lastIndex`, on chain
// page lastIndex / 28; the chain already has `chainPages`.
int PagesNeeded(int lastIndex, int chainPages) {
  const int pages = lastIndex / kPayload + 1 - chainPages;
  return pages > 0 ? pages : 0;
}

// A new add file: the start page and the directory entry go into the job first.
short StartNewFile(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                   int length, int& freeBytes, BitmapCopy& bitmap) {
  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  DirectoryTail tail;
  short r = ReadDirectoryTail(session, stateBuffer, spec, static_cast<std::uint8_t>(directory), bitmap, tail);
  if (r < 0) return r;
  if (tail.full()) freeBytes -= kPayload;
  if (freeBytes < 0 || length > freeBytes) return VESK_FS_FULL;
  freeBytes -= kPayload;  // the start page
  if (freeBytes < 0) return VESK_FS_FULL;
  std::uint8_t start = 0;
  std::uint8_t unused = 0;
  FindFreePages(bitmap, start, unused, spec.highestDataPage());
  if (start == 0) return VESK_FS_FULL;
  record.setStartPage(start);
  MarkPage(session, stateBuffer, spec, start, true, bitmap);
  record.setPageCount(0);
  record.setAttribute(0);
  return AppendEntry(session, stateBuffer, spec, record, tail, bitmap);
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkWriteAddFile(int session, unsigned char* stateBuffer, short handle,
                                                     short operation, short offset, unsigned char* data,
                                                     short length) {
  using namespace vesk::fs;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  const vesk::PortStateBlock port = checked.port;
  const vesk::DeviceSpec& spec = checked.spec;
  // The internal-call flag admits the directory record alone, never another index.
  const bool internalRecord = port.internalCall() != 0 && handle == static_cast<short>(handle_layout::kDirectoryRecord);
  if ((handle < 0 || handle >= static_cast<short>(handle_layout::kCallerHandles)) && !internalRecord) {
    return VESK_FS_BAD_HANDLE;
  }
  const HandleRecord record = Handle(port, static_cast<unsigned>(handle));
  if (!record.inUse()) return VESK_FS_HANDLE_NOT_IN_USE;
  if ((record.extension() & device_layout::kExtensionMask) != device_layout::kAddFileExtension) {
    return VESK_FS_BAD_OPERATION;
  }
  if (record.pageCount() != 0) return VESK_FS_ADD_FILE_CLOSED;
  if ((operation != kAtOffset && operation != kAppend) || length < 0 || offset < 0 ||
      (length > 0 && data == nullptr)) {
    return VESK_FS_BAD_OPERATION;
  }
  const vesk::JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return VESK_FS_BAD_OPERATION;

  BitmapCopy bitmap{};
  short r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  int freeBytes = FreeBytes(spec, bitmap);
  // From here on a failure takes back whatever the call put into the job: a new
  // file's entry and start page, and the bytes, links and pages of the data.
  const JobSnapshot before(area);
  const auto failed = [&before](short result) {
    before.Restore();
    return result;
  };
  AddFileWriter writer(session, stateBuffer, spec, bitmap);
  Cursor at;
  if (record.opened()) {
    r = writer.Position(record.startPage(), operation, offset, at);
    if (r < 0) return r;
  } else {
    r = StartNewFile(session, stateBuffer, spec, record, length, freeBytes, bitmap);
    if (r < 0) return failed(r);
    at = Cursor{record.startPage(), kAddFileFirstPosition, 0, 1};
  }

  const int startIndex = operation == kAtOffset && at.index < offset ? offset : at.index;
  const int lastIndex = startIndex + (length > 0 ? length - 1 : 0);
  if (PagesNeeded(lastIndex, at.chainPages) * device_layout::kPayload > freeBytes) return failed(VESK_FS_FULL);

  if (operation == kAtOffset) r = writer.Gap(at, offset);
  if (r >= 0) r = writer.Write(at, data, length, operation != kAppend);
  if (r >= 0) r = WriteBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return failed(r);
  record.setOpened(true);
  return length;
}
