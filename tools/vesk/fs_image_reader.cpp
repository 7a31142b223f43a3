/*
 * Builds the snapshot that the file-system check works on: one read of the data memory supplies
 * the page bytes and the redirection notes, and on EPROM two library calls add the page bitmap.
 */
#include "fs_image_reader.h"

#include <array>

#include "memory_kinds.h"
#include "memory_reader.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr int kPageBytes = VESK_PAGE_SIZE;

}  // namespace

FsImage ReadFsImage(FsDevice& fs, bool progressAllowed) {
  const FamilyInfo& family = fs.device().family;
  FsImage image;
  image.pageCount = family.pageCount;
  image.memoryKind = family.memoryKind;
  const MemoryImage memory =
      ReadMemory(fs.session(), fs.device(), MemoryArea::Data, {0, family.pageCount}, progressAllowed);
  image.data = memory.bytes;
  // Bytes missing from the read become 0xFF, so the offset of a page below pageCount is within the
  // vector.
  image.data.resize(static_cast<std::size_t>(family.pageCount * kPageBytes), 0xFF);
  image.redirectedTo.assign(static_cast<std::size_t>(family.pageCount), -1);
  for (const PageNote& note : memory.notes) {
    // Pages without a redirection keep the -1 set above; the range test keeps a stray page number
    // from indexing outside the list.
    if (note.redirectedTo != 0 && note.page >= 0 && note.page < family.pageCount) {
      image.redirectedTo[static_cast<std::size_t>(note.page)] = note.redirectedTo;
    }
  }
  if (IsEpromKind(family.memoryKind)) {
    // The library reads the bitmap of status memory and delivers it with the first
    // entry of the root's listing (1 = in use).
    std::array<unsigned char, VESK_FILE_ENTRY_SIZE> entry{};
    std::array<unsigned char, VESK_PATH_BUFFER_SIZE> root{};
    root[1] = '\\';
    if (LkChangeDirectory(fs.handle(), fs.stateBuffer(), VESK_DIRECTORY_SET, root.data()) == 1 &&
        LkFirstFile(fs.handle(), fs.stateBuffer(), entry.data()) >= 0) {
      // Bytes 0 to 7 of the entry are not part of the bitmap.
      image.epromBitmap = std::vector<std::uint8_t>(entry.begin() + 8, entry.end());
    }
  }
  return image;
}

}  // namespace vesk::tool
