// Settling a replacement that a power cut (or a device gone) stopped half way: the
// record beside the file (replacement_record.h) says which file and which two
// temporary names; what the directory holds of them says how far it came.
//
// The replacement takes effect when the new content takes the file's name. Before
// that it is undone: the old content goes back under the file's name (renamed back
// from the second temporary name), the new content's temporary file is deleted,
// and then the record. After it, it is finished: the old content's temporary file
// is deleted, and then the record. Every step leaves the record until the last, so
// a cut during the recovery is recovered the same way the next time. A record
// beside the file and neither temporary file is one whose replacement never began
// writing or was finished: only the record goes. Where the old content is lost
// already (only the new content's temporary file is left) that file takes the
// file's name rather than lose the last copy.
//
// A file of the record's name that is not a record is a user's and stays. A
// temporary name that no record explains also stays (a user may have made it) and
// is reported in the log.
#pragma once

#include <string>

#include "mount/operation_session.h"

namespace vesk::tool::mount {

struct RecoveryCheck {
  bool mayChange = true;      // false: a read-only mount only reports
  bool reportStrays = false;  // report temporary names no record explains
};

// Checks the session's current directory (`where` names it in the log). recordLeft:
// a record is there still (a read-only mount, or a step that failed). Answers 0 or
// a negative errno; every change made is logged.
int RecoverDirectory(OperationSession& session, const std::string& where, const RecoveryCheck& check, bool& recordLeft);

}  // namespace vesk::tool::mount
