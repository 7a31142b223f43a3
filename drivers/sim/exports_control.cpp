// The control entries the simulator exports (vsim32.h); each forwards to control_entries.
#include "control_entries.h"
#include "driver_export.h"

#define VSIM_EXPORT_CONTROL(name, params, args) \
  VESK_DRIVER_EXPORT int VSIM_API name params { return vsim::control::name args; }
VSIM_CONTROL_ENTRIES(VSIM_EXPORT_CONTROL)
#undef VSIM_EXPORT_CONTROL
