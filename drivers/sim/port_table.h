// The simulator's 16 ports, each its own bus, with its sessions, its backing bus
// file and the process-wide last-error text. Every entry locks the port it works on.
//
// Sharing a bus file between processes: while a session is open on a port whose bus
// has a backing file, the process holds the lock file "<bus file>.lock" beside it,
// so that processes take turns at the read-modify-write of a session (load at the
// first session start, write back when memory changed, unlock at the last session
// end). A process that finds the file replaced since it last read or wrote it (by
// another process, in its turn) takes the bus from the file again at its next first
// session start. A lock not had within kLockWaitMilliseconds fails the session
// start with a message that says the file is in use. The lock file lies beside the
// file that the bus file's path names once symbolic links are followed, so that
// every name of one file shares one lock.
//
// Outside a session, a control entry that changes the bus takes a turn of its own
// in the same way (control_entries.cpp), and so does a write-back at unload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "bus.h"
#include "bus_file.h"
#include "common/session_table.h"
#include "platform/common/file_access.h"

namespace vsim {

using vdrv::kPortCount;
inline constexpr std::uint32_t kLockWaitMilliseconds = 10000;

struct Port {
  std::mutex mutex;
  Bus bus;
  bool loaded = false;  // the bus was taken from its source (or set by a control entry)
  std::optional<std::filesystem::path> backingFile;  // where memory changes are written back
  vesk::platform::files::FileStamp backingStamp;     // the backing file as last read or written
  vesk::platform::files::FileLock lock;              // held while a session is open (see above)
  vdrv::SessionTypes sessions;                       // the port types with a session open
};

// Null outside 0..15.
Port* PortAt(int number);
// The port of an open session, locked; empty when the session is not open.
vdrv::LockedPort<Port> FindSession(int session);

// Takes the port's bus from its configured source unless it is loaded already.
// Call with the port locked. False (and the last error set) when the source fails.
bool EnsureLoaded(Port& port, int number);
// Replaces the port's bus by the description; `backing` becomes its backing file,
// `stamp` the stamp of the file the description was read from (none: not read from
// it, so any file found there later is news).
void InstallDescription(Port& port, const BusDescription& description, std::optional<std::filesystem::path> backing,
                        vesk::platform::files::FileStamp stamp = {});
// Writes the bus back to its backing file when device memory changed. False (and
// the last error set) when the file cannot be written; the changes then stay
// pending, and the file keeps its old contents.
bool FlushIfChanged(Port& port);

// The lock file of a bus file: "<file>.lock" beside the file it names.
std::string LockFileOf(const std::filesystem::path& busFile);

// A turn at the shared file (the port locked by the caller): takes its lock (unless
// the bus lives in memory only), removes the temporary files that killed writers
// left beside it, takes the bus from its source if it is not loaded, and again from
// the file when another process replaced it. False with the last error set; the
// lock is then not held. The turn ends with port.lock.Release().
bool BeginTurn(Port& port, int number);

// FlushIfChanged for a write-back that may come outside a session: the lock is
// then taken for the write (no other process's write can fall between).
bool FlushInTurn(Port& port);

// A session of port type `type` starts or ends on the port (locked by the caller).
// The start takes the shared file's lock and the bus (see above); false with the
// last error set when it cannot. The end writes back pending changes and, at the
// last session, gives the lock up; false when the write-back failed.
bool OpenSession(Port& port, int number, int type);
bool CloseSession(Port& port, int type);

void SetLastError(const std::string& text) noexcept;
std::string LastError();

}  // namespace vsim
