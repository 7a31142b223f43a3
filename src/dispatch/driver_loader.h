// Loading port drivers: one per port type, loaded on first use, kept until detach.
#pragma once

namespace vesk {

// Loads the driver of port type t (0..15) and fills its DriverTable. Returns 1 when
// the type is loaded, 0 when not. Called only for a type that is not loaded.
short LoadDriver(int portType);
// Loads the type when it is not loaded yet; true when it is loaded afterwards.
bool EnsureLoaded(int portType);
// At start-up: every type not loaded.
void ResetLoadedFlags();
// At detach: releases every loaded driver without calling it. The loaded flags are
// left as they are.
void ReleaseLoadedDrivers();

}  // namespace vesk
