// Loading port drivers: one per port type, loaded on first use, kept until detach.
#pragma once

namespace vesk {

struct DriverTable;

// Loads the driver of port type t (0..15) and fills its DriverTable. Returns 1 when
// the type is loaded, 0 when not. Called only for a type that is not loaded.
short LoadDriver(int portType);
// Loads the type when it is not loaded yet; true when it is loaded afterwards.
bool EnsureLoaded(int portType);
// At start-up: every type not loaded.
void ResetLoadedFlags();
// The routines the loader puts into a Generic slot whose entry a driver lacks
// (a null slot stays empty). Set once at attach by the library's composition root;
// the table must outlive every load. Null: no generic routines.
void InstallGenericRoutines(const DriverTable* routines);
// At detach: releases every loaded driver without calling it, and leaves every type
// not loaded (flag, module handle and table cleared), so that any number of
// detach and attach cycles releases each module exactly once.
void ReleaseLoadedDrivers();

}  // namespace vesk
