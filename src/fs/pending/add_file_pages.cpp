/*
 * Collects changes to add-file pages in the open job's page entries; the device is read here but
 * not programmed. The first change to a page loads its 29 bytes into the entry, and later changes
 * work on that copy. An entry goes from empty to single bytes to terminated, while one that holds
 * a packet or a redirection is refused.
 */
#include "fs/pending/add_file_pages.h"

#include <array>
#include <cstring>

#include "dispatch/vesk32.h"
#include "fs/core/packet_io.h"
#include "fs/pending/job_area.h"
#include "fs/pending/open_job.h"

namespace vesk::fs {
namespace {


constexpr std::size_t kPageImageBytes = 40;
constexpr std::uint8_t kTerminatedLength = entry_layout::kDataBytes;

}  // namespace

short WriteAddFileByte(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page, std::uint8_t position,
                       std::uint8_t value, bool andWith) {
  if (stateBuffer == nullptr) return VESK_NO_SESSION;
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return VESK_FS_NO_JOB;
  if (position < kAddFileFirstPosition || position > kAddFileLink) return VESK_FS_BAD_OPERATION;
  const PageEntry entry = EntryOf(area, page);
  switch (entry.status()) {
    case EntryStatus::kNone: {
      std::array<std::uint8_t, kPageImageBytes> image{};
      // The present content is needed as the base for ANDing and for bytes that are not changed.
      // The read comes before any change to the entry, so a failure leaves the entry as it was.
      const short r = ReadDataPageRetrying(session, stateBuffer, page, image.data());
      if (r < 0) return VESK_FS_CHECK_FAILED;
      std::memcpy(entry.data(), image.data() + kAddFileFirstPosition, entry_layout::kDataBytes);
      entry.setMask(0);
      entry.setStatus(EntryStatus::kAddFileBytes);
      break;
    }
    case EntryStatus::kAddFileBytes:
    case EntryStatus::kTerminated: break;  // the terminator stores the last link here
    default: return VESK_FS_ADD_FILE_CLOSED;  // a packet or a redirection
  }
  // Mask bits count page positions while the data start at position 1: a byte for position 5 sets
  // mask bit 5 and lands in data()[4].
  entry.setMask(entry.mask() | (1u << position));
  std::uint8_t& byte = entry.data()[position - 1u];
  byte = andWith ? static_cast<std::uint8_t>(byte & value) : value;
  return VESK_OK;
}

// `raw` is used only when the entry is empty. Otherwise the bytes pending in the job stay, since
// they hold changes the raw page lacks.
short PrepareTerminatedPage(std::int32_t session, std::uint8_t* stateBuffer, std::uint8_t page,
                            const std::uint8_t* raw) {
  const JobArea area = JobOfCurrentDevice(session, stateBuffer);
  if (!area) return VESK_FS_NO_JOB;
  const PageEntry entry = EntryOf(area, page);
  switch (entry.status()) {
    case EntryStatus::kNone:
      std::memcpy(entry.data(), raw + kAddFileFirstPosition, entry_layout::kDataBytes);
      entry.setMask(0);
      break;
    case EntryStatus::kAddFileBytes:
    case EntryStatus::kTerminated: break;
    default: return VESK_NONE;
  }
  entry.setLength(kTerminatedLength);
  // resetStatus also clears the programming mark, which setStatus would keep.
  entry.resetStatus(EntryStatus::kTerminated);
  return VESK_OK;
}

}  // namespace vesk::fs
