// The simulator's entries run behind the drivers' one exception barrier
// (common/entry_barrier.h), with its reasons for VsimLastError. The port driver
// entries get it from their export shims, the control entries call Guarded here.
#pragma once

#include <string>
#include <utility>

#include "common/entry_barrier.h"
#include "port_table.h"

namespace vsim {

struct EntryFaults {
  static constexpr const char* kNoun = "the simulator";
  static void Note(const std::string& reason) noexcept { SetLastError(reason); }
};

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  return vdrv::Guarded<EntryFaults>(failure, std::forward<Body>(body));
}

}  // namespace vsim
