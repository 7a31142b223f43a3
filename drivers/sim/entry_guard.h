// The simulator's entries are C functions called by the library and by tools: no
// C++ exception may leave one. Each entry runs its body through Guarded, which
// turns an exception (out of memory above all) into the entry's failure result
// and keeps the reason for VsimLastError.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "port_table.h"

namespace vsim {

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError("the simulator ran out of memory");
  } catch (const std::exception& e) {
    SetLastError(std::string("the simulator failed: ") + e.what());
  } catch (...) {
    SetLastError("the simulator failed with an unknown error");
  }
  return failure;
}

}  // namespace vsim
