// Attach and detach of the shipped DLL. Only the DLL is built with this file; the
// static archive that the tests link leaves it out, so that tests run attach and
// detach themselves.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      vesk::OnProcessAttach();
      break;
    case DLL_PROCESS_DETACH:
      // A non-null `reserved` means the process is ending: other DLLs (the drivers
      // among them) may already be gone, so nothing may be released.
      vesk::OnProcessDetach(reserved != nullptr);
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;  // start-up never fails
}
