/*
 * Settles a replacement that was cut short in the session's current directory, by comparing the
 * names in its record with a listing. RecoverDirectory() reads the record and, where changes are
 * allowed, passes it to Settle(), which chooses its steps by which of the three files are there.
 * The record is deleted last, so a step that fails before that leaves it for the next attempt.
 */
#include "mount/replacement_recovery.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "mount/mount_log.h"
#include "mount/replacement_record.h"
#include "mount/write_back.h"

namespace vesk::tool::mount {
namespace {

bool Holds(const std::vector<ListedEntry>& entries, const EntryName& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const ListedEntry& e) {
    return e.name == name.name && e.extension == name.ExtensionOrDirectory();
  });
}

// The steps that undo or finish the replacement; `done` says what they did.
int Settle(OperationSession& session, const ReplacementRecord& record, const std::vector<ListedEntry>& entries,
           std::string& done) {
  // The listing is not read again between steps; fresh and kept are updated by hand after each
  // one.
  const bool target = Holds(entries, record.target);
  bool fresh = Holds(entries, record.fresh);
  bool kept = Holds(entries, record.kept);
  // The cut came between the two renames: the old content is in kept and the new in fresh. The old
  // content gets the name back, and fresh is deleted further down.
  if (!target && kept) {
    if (const int r = RenameFile(session, record.kept, record.target); r != 0) return r;
    kept = false;
    done += "gave the old content its name back from " + EntryNameText(record.kept) + "; ";
  } else if (!target && fresh) {
    if (const int r = RenameFile(session, record.fresh, record.target); r != 0) return r;
    fresh = false;
    done += "the old content was gone, so the new content took the file's name; ";
  } else if (target && kept && !fresh) {
    if (const int r = DeleteFile(session, record.kept); r != 0) return r;
    kept = false;
    done += "the new content had the file's name: deleted the old content in " + EntryNameText(record.kept) + "; ";
  }
  // Still set when the cut came before the first rename, or when the old content was just put
  // back; either way the file has its old content.
  if (fresh) {
    if (const int r = DeleteFile(session, record.fresh); r != 0) return r;
    done += "deleted the new content in " + EntryNameText(record.fresh) + "; ";
  }
  // Target, fresh and kept together match no point between the steps of ReplaceBeside(), so kept
  // is not deleted on a guess.
  if (kept) done += EntryNameText(record.kept) + " is left as it is, since the file's name is taken; ";
  if (const int r = DeleteFile(session, RecordName()); r != 0) return r;
  done += "deleted the record";
  return 0;
}

}  // namespace

int RecoverDirectory(OperationSession& session, const std::string& where, const RecoveryCheck& check, bool& recordLeft) {
  recordLeft = false;
  std::vector<ListedEntry> entries;
  if (const int r = session.List(entries); r != 0) return r;
  std::optional<ReplacementRecord> record;
  const EntryName recordName = RecordName();
  if (Holds(entries, recordName)) {
    std::vector<std::uint8_t> content;
    if (const int r = session.Read(recordName, content); r != 0) return r;
    record = ParseRecord(content);
    if (!record) Log(where + ": " + EntryNameText(recordName) + " is not a replacement record of the mount's; it is left as it is");
  }
  if (record) {
    const std::string what = where + ": a replacement of " + EntryNameText(record->target) + " was cut short";
    if (!check.mayChange) {
      Log(what + "; a mount that may write settles it (the old content is in " + EntryNameText(record->target) + " or " +
          EntryNameText(record->kept) + ")");
      // The caller learns that the record is still in the directory, and the stray check below
      // uses it to explain the two temporary files.
      recordLeft = true;
    } else {
      std::string done;
      if (const int r = Settle(session, *record, entries, done); r != 0) {
        Log(what + " and could not be settled yet" + (done.empty() ? "" : " (" + done + ")"));
        recordLeft = true;
        return r;
      }
      Log(what + ": " + done);
      // Settle() has renamed and deleted files; with the old listing the check below would report
      // temporary files that are gone.
      if (const int r = session.List(entries); r != 0) return r;
    }
  }
  if (!check.reportStrays) return 0;
  for (const ListedEntry& e : entries) {
    if (!IsTemporaryName(e.name) || e.IsDirectory()) continue;
    // The record is looked into only when recordLeft is true, which is set only after one was
    // parsed.
    const bool explained =
        recordLeft && ((e.name == record->fresh.name || e.name == record->kept.name) &&
                       e.extension == record->target.ExtensionOrDirectory());
    if (explained) continue;
    Log(where + ": " + EntryText(e.name.data(), e.extension) +
        " has a name of the mount's temporary files, but no record explains it; it is left in place");
  }
  return 0;
}

}  // namespace vesk::tool::mount
