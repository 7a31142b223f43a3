// The names a replacement of the mount uses, and the record that makes a cut
// replacement recoverable.
//
// A file that exists on a rewritable device is replaced in several steps (see
// write_back.h), with two temporary names of the mount's own: "~" and three
// characters of 0-9 and A-Z, with the file's extension ("~000.1", "~001.1").
// Before the first step the mount writes a record beside the file, "~~~~.0", that
// names the file and the two temporary names; it is deleted as the last step. The
// library writes a file whole (its directory entry last), so the record is on the
// device whole or not at all, and while it is there it says which temporary files
// are the mount's and how to settle the replacement (replacement_recovery.h).
//
// The record is one page: "RPL1", then the file's name (four bytes) and extension
// (one byte), then the same for the new content's temporary name and the old
// content's. A file of the record's name that does not read as a record is a
// user's, and is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mount/mount_names.h"

namespace vesk::tool::mount {

struct ReplacementRecord {
  EntryName target;  // the file being replaced
  EntryName fresh;   // the new content, written first
  EntryName kept;    // the old content, renamed aside
};

// "~~~~.0": one name per directory, never one of the temporary names.
EntryName RecordName();
bool IsRecordName(const FsName& name, int extension);

// The number of temporary names there are, and the n-th for a file of the target's
// extension.
int TemporaryNameCount();
EntryName TemporaryName(const EntryName& target, int n);
// A name the mount gives temporary files ("~000" to "~ZZZ").
bool IsTemporaryName(const FsName& name);

std::vector<std::uint8_t> EncodeRecord(const ReplacementRecord& record);
// Nothing when the content is not a record the mount wrote.
std::optional<ReplacementRecord> ParseRecord(const std::vector<std::uint8_t>& content);

}  // namespace vesk::tool::mount
