// Writing a file of the mount back to the device: the library writes a file whole,
// so the mount keeps an open file's content in memory and hands it over here, at
// flush (close) or fsync, in a session whose directory is the file's.
//
// - A new file is created and written.
// - On a rewritable device an existing file is replaced so that the moment in which
//   neither version has the file's name is as short as the file calls allow (they
//   have no replacement in one step): the new content is written beside the old
//   one under a temporary name of the mount's own ("~" and three characters, the
//   same extension), the old file is renamed to a second temporary name, the new
//   one takes the file's name, and the old one is deleted. A power cut leaves the
//   old file or the new one under the file's name, except during the one directory
//   page write of the second rename: then the new content is in the first
//   temporary file and the old in the second, both shown in the folder. A cut
//   before the end can leave a temporary file beside the file. The replacement
//   needs room for both versions at once: without it the result is ENOSPC and the
//   old file stays.
// - On an EPROM device the whole change is one program job (the session's): the
//   old file deleted and the new written, programmed in one pass that shows the
//   old state or the new one.
// - Add files (extension 100, EPROM) change only through the add-file calls:
//   appends (a file opened with O_APPEND) go after the last written byte; other
//   writes are written at their offsets, ANDed into what the file holds, since
//   programming only clears bits. A write that would need a cleared bit set again
//   is EPERM, and nothing is written.
#pragma once

#include <cstdint>
#include <vector>

#include "mount/mount_names.h"
#include "mount/operation_session.h"

namespace vesk::tool::mount {

// content: the whole new file. existing: the file is on the device now. Answers 0
// or a negative errno; on failure nothing of the new content is visible.
int WriteWholeFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content,
                   bool existing);

// Deletes a file of the session's current directory.
int DeleteFile(OperationSession& session, const EntryName& name);

// An add file: `before` what the device held at open (empty for a new file),
// `after` the content written at offsets, `appended` the bytes written with
// O_APPEND, in order. existing: the file is on the device now.
int WriteAddFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& before,
                 const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& appended, bool existing);

}  // namespace vesk::tool::mount
