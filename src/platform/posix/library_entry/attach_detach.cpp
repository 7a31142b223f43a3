// Attach and detach of the shipped shared library: its constructor and destructor.
// Only the shared library is built with this file; the static archive that the
// tests link leaves it out, so that tests run attach and detach themselves.
//
// The destructor runs on dlclose and at process exit alike (POSIX does not tell
// them apart); drivers are released in both cases, which the dynamic linker
// allows at exit.
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void AttachToProcess() { vesk::OnProcessAttach(); }
__attribute__((destructor)) void DetachFromProcess() { vesk::OnProcessDetach(false); }

}  // namespace
