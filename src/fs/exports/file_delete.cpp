// LkDeleteFile removes a file (or, for the directory operations, an empty
// sub-directory) from the current directory and releases its pages. Nothing is
// written until the chain has been walked; then the directory page, last the bitmap:
// cut off in between, the entry is gone and every page of the file stays marked in
// use, reached by nothing (the whole file leaks: 224 pages of a 256-page device for
// its largest file; docs/fs-format.md). The other order would be worse: an entry
// left naming freed pages, which the next write hands out. When the directory page
// is the root's first page and holds the bitmap, one write does both and nothing
// can leak.
#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "family/device_check.h"
#include "family/memory_kind.h"
#include "fs/core/bitmap.h"
#include "fs/core/directory.h"
#include "fs/core/directory_format.h"
#include "fs/core/file_chain.h"
#include "fs/core/handles.h"
#include "fs/core/names.h"
#include "fs/core/packet_io.h"
#include "fs/core/port_check.h"
#include "fs/pending/add_file_pages.h"
#include "fs/pending/job_area.h"
#include "fs/pending/job_snapshot.h"
#include "fs/pending/open_job.h"

namespace vesk::fs {
namespace {

using namespace device_layout;

constexpr std::size_t kRawImage = 40;

// Takes the entry out of its directory packet. A continuation page left without
// entries is unlinked from the chain (its predecessor then points past it) and freed
// in the copy. VESK_NONE when the written page also took the bitmap (nothing more to
// write), VESK_OK when the bitmap is still to be written, or a failure.
short RemoveEntry(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                  BitmapCopy& bitmap) {
  std::array<std::uint8_t, kMaxPacket> p{};
  // Pages as the chain names them: the pointers compared below name them so.
  const std::uint8_t entryPage = record.entryPage();
  std::uint8_t readPage = entryPage;
  const short n = ReadPacketRetrying(session, stateBuffer, p.data(), readPage);
  if (n < 0) return n;
  if (!IsDirectoryPacketLength(n) || record.entryOffset() + kSlotSize > static_cast<unsigned>(n - 1)) {
    return VESK_FS_DAMAGED;
  }
  const bool onlyEntry = n == static_cast<short>(kSlotSize + 1) && entryPage != record.previousPage();
  std::uint8_t target = entryPage;
  short length = n;
  if (!onlyEntry) {
    const unsigned offset = record.entryOffset();
    std::memmove(p.data() + offset, p.data() + offset + kSlotSize, static_cast<std::size_t>(n) - offset - kSlotSize);
    length = static_cast<short>(n - kSlotSize);
  } else {
    const std::uint8_t kept = p[kSlotSize];
    target = record.previousPage();
    readPage = target;
    length = ReadPacketRetrying(session, stateBuffer, p.data(), readPage);
    if (length < 0) return length;
    if (!IsDirectoryPacketLength(length) || p[static_cast<std::size_t>(length - 1)] != record.entryPage()) {
      return VESK_FS_DAMAGED;
    }
    p[static_cast<std::size_t>(length - 1)] = kept;
    MarkPage(session, stateBuffer, spec, entryPage, false, bitmap);
  }
  // The root's first page holding the bitmap takes the new bitmap in the same write,
  // so the delete is one write there and leaves no pages behind.
  const bool bitmapHere = target == 0 && (p[kRootFlags] & kLocalBitmapFlag) != 0;
  if (bitmapHere) PutLocalBitmap(spec, bitmap, p.data());
  const short r = WritePacketRetrying(session, stateBuffer, p.data(), target, static_cast<std::uint8_t>(length));
  if (r < 0) return r;
  return bitmapHere ? VESK_NONE : VESK_OK;
}

// An add file that can still grow is a chain of raw pages: the bytes pending for them
// in the job are dropped, and a page that was free before the job began is free
// again. A terminated add file (page count set) is an ordinary chain of packets.
short ReleaseAddFilePages(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec,
                          std::uint8_t start, BitmapCopy& bitmap) {
  const vesk::JobArea area = JobOfCurrentDevice(session, stateBuffer);
  std::array<std::uint8_t, kRawImage> image{};
  std::uint8_t page = start;
  for (unsigned visited = 0; visited < spec.pageCount(); ++visited) {
    const short r = ReadRawPage(session, stateBuffer, image.data(), page);
    if (r < 0) return r;
    if (area) {
      const vesk::PageEntry entry = vesk::EntryOf(area, page);
      if (entry.status() == vesk::EntryStatus::kAddFileBytes && !entry.marked()) {
        entry.resetStatus(vesk::EntryStatus::kNone);
        if (!BitmapBit(area.creationBitmap(), page)) {
          ClearPageBit(bitmap, page);
        }
      }
    }
    const std::uint8_t link = image[kAddFileLink];
    if (link == kNoLink || link == 0 || link > spec.highestDataPage()) return VESK_OK;
    page = link;
  }
  return VESK_OK;
}

short ReleasePages(std::int32_t session, std::uint8_t* stateBuffer, const DeviceSpec& spec, HandleRecord record,
                   BitmapCopy& bitmap) {
  if ((record.extension() & kExtensionMask) == kAddFileExtension && record.pageCount() == 0) {
    return ReleaseAddFilePages(session, stateBuffer, spec, record.startPage(), bitmap);
  }
  return ReadWholeChain(session, stateBuffer, spec, nullptr, record.startPage(), record.pageCount(), kNoCopy, bitmap, ChainPages::kRelease);
}

}  // namespace
}  // namespace vesk::fs

extern "C" VESK_EXPORT short VESK_API LkDeleteFile(int session, unsigned char* stateBuffer, unsigned char* entry) {
  using namespace vesk::fs;
  using namespace vesk::fs::device_layout;
  const CheckedPort checked = CheckPort(session, stateBuffer, vesk::kDeviceCheckWrite);
  if (checked.result != VESK_OK) return checked.result;
  const vesk::PortStateBlock port = checked.port;
  const vesk::DeviceSpec& spec = checked.spec;
  if (entry == nullptr) return VESK_FS_BAD_NAME;
  const FileEntry file(entry);
  if (!ValidateName(file.name())) return VESK_FS_BAD_NAME;
  const std::uint8_t extension = file.extension() & kExtensionMask;
  if (extension == kDirectoryExtension && port.internalCall() == 0) return VESK_FS_BAD_NAME;
  if (extension == kAddFileExtension && !vesk::IsEpromKind(spec.memoryKind())) return VESK_FS_NOT_ALLOWED;

  const short directory = CurrentDirPage(session, stateBuffer);
  if (directory < 0) return directory;
  std::array<std::uint8_t, vesk::layout::kHandleRecordSize> scratch{};
  const HandleRecord record(scratch.data());
  StartRecord(record, file.name(), extension);
  short r = FindEntry(session, stateBuffer, spec, static_cast<std::uint8_t>(directory), record);
  if (r < 0) return r;
  if (record.attribute() == kAttributeReadOnlyFile) return VESK_FS_READ_ONLY;

  BitmapCopy bitmap{};
  r = ReadBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) return r;
  // Releasing pages drops their pending writes from an open program job; a delete
  // that then fails puts them back, so that it changes nothing at all.
  const JobSnapshot before(JobOfCurrentDevice(session, stateBuffer));
  r = ReleasePages(session, stateBuffer, spec, record, bitmap);
  if (r >= 0) r = RemoveEntry(session, stateBuffer, spec, record, bitmap);
  if (r == VESK_OK) r = WriteBitmap(session, stateBuffer, spec, bitmap);
  if (r < 0) {
    before.Restore();
    return r;
  }
  // Handles of the deleted file would read pages that now belong to nobody.
  ReleaseHandlesOf(port, record.name(), extension, record.startPage());
  return VESK_OK;
}
