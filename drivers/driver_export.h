// Export marker for port driver entries (used by the drivers of this package).
#pragma once

#include "dispatch/vesk32.h"

#if defined(_WIN32)
#define VESK_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define VESK_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif
