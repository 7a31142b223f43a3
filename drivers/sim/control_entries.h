// The control entries of the simulator (vsim32.h) as C++ functions; the exported
// Vsim... entries (exports_control.cpp) forward to them. One list, so that the
// declarations, the exports and the documentation cannot drift apart.
#pragma once

#include "vsim32.h"

// X(name, parameter list, argument list)
#define VSIM_CONTROL_ENTRIES(X)                                                                        \
  X(VsimLastError, (char* buffer, int size), (buffer, size))                                           \
  X(VsimLoadBus, (int port, const char* path), (port, path))                                           \
  X(VsimSaveBus, (int port, const char* path), (port, path))                                           \
  X(VsimClearBus, (int port), (port))                                                                  \
  X(VsimLoadDefaultBus, (int port), (port))                                                            \
  X(VsimReloadBus, (int port), (port))                                                                 \
  X(VsimAddDevice, (int port, int family, uint64_t serial), (port, family, serial))                    \
  X(VsimAddDeviceRom, (int port, const unsigned char* rom, int flags), (port, rom, flags))             \
  X(VsimRemoveDevice, (int port, int device), (port, device))                                          \
  X(VsimDeviceCount, (int port), (port))                                                               \
  X(VsimGetDeviceRom, (int port, int device, unsigned char* rom), (port, device, rom))                 \
  X(VsimAttachDevice, (int port, int device, int attached), (port, device, attached))                  \
  X(VsimGetDeviceSpeed, (int port, int device), (port, device))                                        \
  X(VsimSetAlarm, (int port, int device, int alarm), (port, device, alarm))                            \
  X(VsimGetAlarm, (int port, int device), (port, device))                                              \
  X(VsimMemorySize, (int port, int device, int area), (port, device, area))                            \
  X(VsimReadMemory, (int port, int device, int area, int offset, unsigned char* buffer, int length),   \
    (port, device, area, offset, buffer, length))                                                      \
  X(VsimWriteMemory,                                                                                   \
    (int port, int device, int area, int offset, const unsigned char* buffer, int length),             \
    (port, device, area, offset, buffer, length))                                                      \
  X(VsimGetCounters, (int port, VsimCounters* counters), (port, counters))                             \
  X(VsimResetCounters, (int port), (port))                                                             \
  X(VsimSetFault, (int port, const VsimFault* fault), (port, fault))                                   \
  X(VsimClearFaults, (int port), (port))

namespace vsim::control {
// Turns one list entry into a prototype. The parameter list brings its own parentheses, so the
// VsimClearBus entry becomes int VsimClearBus (int port); while args serves expansions that
// forward a call and goes unused here. The semicolon belongs in the macro because the list puts
// nothing between its entries. The return type is fixed as int, so a function that returns
// something else cannot join the list as it stands.
#define VSIM_DECLARE_CONTROL(name, params, args) int name params;
// Declares the whole list in vsim::control, where control_entries.cpp defines the functions.
// Parameter names need not agree with the definitions (port here, number there), but the types
// must: C++ takes a definition with other types for a separate overload, and the declared function
// stays undefined until a caller fails to link. A new entry needs both a line in the list and a
// definition with exactly the listed types, and a changed signature has to change in both places.
VSIM_CONTROL_ENTRIES(VSIM_DECLARE_CONTROL)
#undef VSIM_DECLARE_CONTROL
}  // namespace vsim::control
