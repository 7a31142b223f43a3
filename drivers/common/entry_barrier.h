// A driver's entries are C functions called by the library and by tools: no C++
// exception may leave one. Every entry runs its body through Guarded, which turns
// an exception (running out of memory above all) into the entry's failure result
// and hands the reason to the driver, which keeps it where its own last-error
// entry shows it.
//
// `Faults` is the driver's: `Faults::kNoun` is what the driver calls itself in a
// reason ("the simulator"), `Faults::Note(reason)` (noexcept) keeps the reason.
#pragma once

#include <exception>
#include <new>
#include <string>

namespace vdrv {

// The reason for the exception being handled (call inside a catch block only).
template <class Faults>
std::string CurrentFaultReason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::string(Faults::kNoun) + " ran out of memory";
  } catch (const std::exception& e) {
    return std::string(Faults::kNoun) + " failed: " + e.what();
  } catch (...) {
    return std::string(Faults::kNoun) + " failed with an unknown error";
  }
}

template <class Faults, typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    try {
      Faults::Note(CurrentFaultReason<Faults>());
    } catch (...) {
      // No memory even for the reason: the failure result still tells the caller.
    }
  }
  return failure;
}

}  // namespace vdrv
