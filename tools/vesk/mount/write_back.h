// Writing a file of the mount back to the device: the library writes a file whole,
// so the mount keeps an open file's content in memory and hands it over here, at
// flush (close) or fsync, in a session whose directory is the file's.
//
// - A new file is created and written.
// - On a rewritable device an existing file is replaced in steps, since the file
//   calls have no replacement in one step: a record naming the file and two
//   temporary names of the mount's own is written beside it (replacement_record.h),
//   the new content is written under the first temporary name ("~" and three
//   characters, the same extension), the old file is renamed to the second, the
//   new one takes the file's name, the old one is deleted and, last, the record.
//   The rename that gives the new content the file's name is the moment the
//   replacement takes effect: a failure before it is undone at once, a cut is
//   undone (or, after it, finished) from the record before the directory is used
//   again (replacement_recovery.h), so the file's name ends up with the new
//   content after a close that succeeded and with the old one after a close that
//   failed (unless the cut fell after that rename was done but before the library
//   could confirm it: then the recovery finishes it). The replacement needs room
//   for both versions at once: without it the result is ENOSPC and the old file
//   stays. Without room for the record's page as well, or beside a user's file of
//   the record's name, it goes without a record (write_back.cpp).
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
// or a negative errno; on failure nothing of the new content is visible once the
// directory is settled. recordLeft: the replacement took effect, but the old
// content or the record could not be deleted (the recovery deletes them).
int WriteWholeFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content,
                   bool existing, bool& recordLeft);

// The single steps, in the session's current directory: a new file written whole,
// a file renamed to a free name, a file deleted.
int WriteNewFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& content);
int RenameFile(OperationSession& session, const EntryName& from, const EntryName& to);
int DeleteFile(OperationSession& session, const EntryName& name);

// An add file: `before` what the device held at open (empty for a new file),
// `after` the content written at offsets, `appended` the bytes written with
// O_APPEND, in order. existing: the file is on the device now.
int WriteAddFile(OperationSession& session, const EntryName& name, const std::vector<std::uint8_t>& before,
                 const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& appended, bool existing);

}  // namespace vesk::tool::mount
