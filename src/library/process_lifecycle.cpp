// What happens when the library is attached to a process and detached from it,
// called by the platform's entry (DllMain, or the shared library's constructor and
// destructor) and by the tests, which attach in-process exactly the same way.
#include "dispatch/driver_loader.h"
#include "dispatch/startup.h"
#include "library/composition.h"
#include "platform/platform.h"

namespace vesk {

void OnProcessAttach() {
  ResetSubsystemsAtAttach();
  InstallGenericRoutines(&GenericRoutines());
  StartDispatch();
}

void OnProcessDetach(bool processExiting) { StopDispatch(processExiting); }

}  // namespace vesk
