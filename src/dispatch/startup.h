// The dispatch layer's part of attach and detach: the loaded types, the debug
// settings and the log. The library's composition root (library/) runs these
// together with the other subsystems' steps.
#pragma once

namespace vesk {

// Every port type not loaded; the debug settings read and, when a level is set,
// the log opened with its header lines.
void StartDispatch();
// Releases the loaded drivers (not when the process is exiting: they may be gone
// already) and closes the log.
void StopDispatch(bool processExiting);

}  // namespace vesk
